/*
 * Builds the bytes a MySQL server sends. Most builders return a bare payload that the caller
 * passes to frame() with a sequence number; resultSet() frames its own packets and returns them
 * joined, ready to send. Numbers wider than a byte go through appendLE().
 */
#include "support/MySQLPackets.h"

namespace testsupport::mysqlpackets {

namespace {

// Writes the low byte first: 0x0102 in 3 bytes gives 02 01 00. Bits above the given width are
// dropped.
void appendLE(QByteArray& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

// The length has only 3 bytes, so a payload must stay below 16 MiB. The 7-byte ok() with seq 2
// begins 07 00 00 02.
QByteArray frame(const QByteArray& payload, std::uint8_t seq) {
  QByteArray out;
  appendLE(out, static_cast<std::uint64_t>(payload.size()), 3);
  out.append(static_cast<char>(seq));
  out.append(payload);
  return out;
}

QByteArray lengthEncoded(std::uint64_t value) {
  QByteArray out;
  // One byte holds values up to 250, as 0xFB marks NULL in a row. So 250 gives FA, 251 gives FC FB
  // 00 and 65536 gives FD 00 00 01.
  if (value < 251) {
    out.append(static_cast<char>(value));
  } else if (value < 0x10000) {
    out.append('\xFC');
    appendLE(out, value, 2);
  } else if (value < 0x1000000) {
    out.append('\xFD');
    appendLE(out, value, 3);
  } else {
    out.append('\xFE');
    appendLE(out, value, 8);
  }
  return out;
}

QByteArray lengthEncodedString(const QByteArray& bytes) { return lengthEncoded(static_cast<std::uint64_t>(bytes.size())) + bytes; }

QByteArray greeting(std::uint32_t caps, const QByteArray& seed, const QByteArray& plugin) {
  QByteArray out;
  out.append('\x0A');
  out.append("10.11.0-scripted");
  out.append('\0');
  appendLE(out, 7, 4);  // connection id
  out.append(seed.left(8));
  out.append('\0');
  // The capabilities travel in two halves: 0x000FF7DF puts DF F7 here and 0F 00 further on.
  appendLE(out, caps & 0xFFFF, 2);
  out.append('\x21');
  appendLE(out, 0x0002, 2);
  appendLE(out, caps >> 16, 2);
  // Counts the 20 seed bytes and the zero that ends them, though the first 8 were already sent
  // above.
  out.append(static_cast<char>(21));
  out.append(10, '\0');
  out.append(seed.mid(8));
  out.append('\0');
  out.append(plugin);
  out.append('\0');
  return out;
}

QByteArray ok() { return QByteArray::fromHex("00000002000000"); }

QByteArray err(const QByteArray& message) {
  // Bytes 15 04 are error code 0x0415, or 1045, which is access denied and belongs with state
  // 28000.
  QByteArray out = QByteArray::fromHex("ff1504") + "#28000" + message;
  return out;
}

QByteArray eof() { return QByteArray::fromHex("fe00000200"); }

QByteArray columnDefinition(const QByteArray& name) {
  QByteArray out;
  out += lengthEncodedString("def");
  out += lengthEncodedString("schema");
  out += lengthEncodedString("table");
  out += lengthEncodedString("org_table");
  out += lengthEncodedString(name);
  out += lengthEncodedString(name);  // org_name
  out += QByteArray::fromHex("0c2100ff000000fd000000000000");
  return out;
}

QByteArray textRow(const std::vector<std::optional<QByteArray>>& values) {
  QByteArray out;
  // NULL is the single byte FB, while an empty string is a length of 00.
  for (const auto& value : values) out += value ? lengthEncodedString(*value) : QByteArray("\xFB", 1);
  return out;
}

QByteArray authSwitch(const QByteArray& plugin, const QByteArray& data) {
  QByteArray out("\xFE", 1);
  out += plugin;
  out.append('\0');
  out += data;
  return out;
}

QByteArray resultSet(const std::vector<QByteArray>& columns,
                     const std::vector<std::vector<std::optional<QByteArray>>>& rows) {
  // One column and one row use ids 1 to 5: count, definition, EOF, row, EOF. Past 255 the id wraps
  // to 0.
  std::uint8_t seq = 1;
  QByteArray out = frame(lengthEncoded(columns.size()), seq++);
  for (const QByteArray& column : columns) out += frame(columnDefinition(column), seq++);
  out += frame(eof(), seq++);
  for (const auto& row : rows) out += frame(textRow(row), seq++);
  out += frame(eof(), seq++);
  return out;
}

}  // namespace testsupport::mysqlpackets
