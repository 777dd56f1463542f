// The authentication exchange over a stream of peer bytes. The first byte
// chooses TLS or not and the size of the pieces reads are answered in.
#include "MemoryStream.h"
#include "directory/mysql/MySQLConnection.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool secure = data[0] & 0x80;
  const qsizetype pieceSize = (data[0] & 0x7F) + 1;
  MemoryStream stream(QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)), pieceSize,
                      secure);
  const MySQLConnection connection("127.0.0.1", 6446, "user", secure ? "password" : "", "db");
  QByteArray first;
  if (!MySQLConnection::readPkt(stream, first)) return 0;
  const QByteArray seed = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f1011121314");
  connection.handleAuth(first, stream, seed, "mysql_native_password", 2);
  return 0;
}
