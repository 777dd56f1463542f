#include "directory/mysql/MySQLConnection.h"
#include "platform/net/ByteStream.h"

#include <algorithm>

bool MySQLConnection::readExact(platform::ByteStream& stream, qsizetype count, QByteArray& out) {
  // The bytes go straight into out, which grows only by what the stream can
  // deliver at once, so an announced length costs no memory before its bytes
  // arrive. Each request asks only for the missing bytes, so the next packet
  // is never touched.
  constexpr qsizetype kLargestPiece = 16384;
  out.resize(0);  // keeps the storage, unlike clear()
  while (out.size() < count) {
    const qsizetype held = out.size();
    const qsizetype ask = std::min(count - held, kLargestPiece);
    out.resize(held + ask);
    const qsizetype got = stream.readSome(out.data() + held, ask);
    out.resize(held + std::max<qsizetype>(got, 0));
    if (got <= 0) return false;
  }
  return true;
}

bool MySQLConnection::readPkt(platform::ByteStream& stream, QByteArray& payload) {
  // The header is read into payload's own storage, which the payload then reuses.
  if (!readExact(stream, 4, payload)) return false;
  const qsizetype length = static_cast<unsigned char>(payload[0]) | static_cast<unsigned char>(payload[1]) << 8 |
                           static_cast<unsigned char>(payload[2]) << 16;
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
