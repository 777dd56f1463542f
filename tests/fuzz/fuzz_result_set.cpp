// The result-set reader fed a sequence of framed packets.
#include "MemoryStream.h"
#include "directory/mysql/MySQLConnection.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte gives the stream's second argument, 1 to 256 and so never zero; the rest is the
  // packet data.
  MemoryStream stream(QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)),
                      data[0] + 1, false);
  const MySQLRows rows = MySQLConnection::readResultSet(stream);
  // A column value longer than the whole input must have come from outside it.
  for (const MySQLRow& row : rows)
    for (const auto& [column, value] : row)
      if (value.size() > static_cast<qsizetype>(size)) __builtin_trap();
  return 0;
}
