#include "directory/mysql/MySQLConnection.h"
#include "platform/ByteStream.h"

bool MySQLConnection::readExact(platform::ByteStream& stream, qsizetype count, QByteArray& out) {
  out.clear();
  // Each request asks only for the missing bytes, so the next packet is never touched.
  while (out.size() < count) {
    const QByteArray piece = stream.readSome(count - out.size());
    if (piece.isEmpty()) return false;
    out.append(piece);
  }
  return true;
}

bool MySQLConnection::readPkt(platform::ByteStream& stream, QByteArray& payload) {
  QByteArray header;
  if (!readExact(stream, 4, header)) return false;
  const qsizetype length = static_cast<unsigned char>(header[0]) | static_cast<unsigned char>(header[1]) << 8 |
                           static_cast<unsigned char>(header[2]) << 16;
  // A full-size frame announces a continuation, which this client does not read.
  if (length >= kMaxPayload) return false;
  if (length == 0) {
    payload.clear();
    return true;
  }
  return readExact(stream, length, payload);
}

bool MySQLConnection::writePkt(platform::ByteStream& stream, const QByteArray& payload, std::uint8_t seq) {
  if (payload.size() >= kMaxPayload) return false;
  QByteArray frame;
  frame.reserve(payload.size() + 4);
  const auto length = static_cast<std::uint32_t>(payload.size());
  frame.append(static_cast<char>(length & 0xFF));
  frame.append(static_cast<char>((length >> 8) & 0xFF));
  frame.append(static_cast<char>((length >> 16) & 0xFF));
  frame.append(static_cast<char>(seq));
  frame.append(payload);
  return stream.writeAll(frame);
}
