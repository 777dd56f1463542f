#include "directory/mysql/MySQLConnection.h"
#include "platform/net/ByteStream.h"

// The exchange is a loop rather than nested calls so a bound on its length is
// a plain counter. Every client packet carries the last server id + 1; the ids
// are counted here, never taken from the incoming headers.
bool MySQLConnection::handleAuth(const QByteArray& packet, platform::ByteStream& stream, QByteArray seed, QString plugin,
                                 std::uint8_t nextSeq) const {
  QByteArray current = packet;
  for (int handled = 0; handled < kMaxAuthPackets; ++handled) {
    if (current.isEmpty()) return false;
    const auto first = static_cast<unsigned char>(current[0]);
    if (first == 0x00) return true;

    if (first == 0x01) {
      if (current.size() < 2) return false;
      const auto second = static_cast<unsigned char>(current[1]);
      if (second == 0x03) {
        if (!readPkt(stream, current)) return false;
        nextSeq = static_cast<std::uint8_t>(nextSeq + 1);
        continue;
      }
      // Full authentication sends the password itself, so never over plain text.
      if (second == 0x04 && stream.isSecure()) {
        QByteArray clear = password.toUtf8();
        clear.append('\0');
        if (!writePkt(stream, clear, static_cast<std::uint8_t>(nextSeq + 1))) return false;
        if (!readPkt(stream, current)) return false;
        nextSeq = static_cast<std::uint8_t>(nextSeq + 2);
        continue;
      }
      return false;
    }

    if (first == 0xFE) {
      plugin = switchPlugin(current);
      seed = switchSeed(current);
      if (!writePkt(stream, scramble(password, seed, plugin), static_cast<std::uint8_t>(nextSeq + 1))) return false;
      if (!readPkt(stream, current)) return false;
      nextSeq = static_cast<std::uint8_t>(nextSeq + 2);
      continue;
    }
    return false;
  }
  return false;
}
