#include "directory/mysql/MySQLConnection.h"
#include "directory/PeerLimits.h"
#include "platform/net/ByteStream.h"

#include <algorithm>

namespace {

// Whether no two columns share a name, so a row can take each value without
// looking for an earlier one (which would cost a search per value).
bool namesAreDistinct(std::vector<QString> names) {
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) == names.end();
}

std::uint64_t byteAt(const QByteArray& payload, std::uint64_t index) {
  return static_cast<unsigned char>(payload[static_cast<qsizetype>(index)]);
}

}  // namespace

bool MySQLConnection::isEOF(const QByteArray& payload) {
  return payload.size() >= 1 && payload.size() < 9 && static_cast<unsigned char>(payload[0]) == 0xFE;
}

std::pair<std::uint64_t, std::uint64_t> MySQLConnection::li(const QByteArray& payload, std::uint64_t offset) {
  const auto size = static_cast<std::uint64_t>(payload.size());
  if (offset >= size) return {0, 1};
  const std::uint64_t first = byteAt(payload, offset);
  if (first <= 0xFA) return {first, 1};
  if (first == 0xFC) {
    if (offset + 2 >= size) return {0, 1};
    return {byteAt(payload, offset + 1) | byteAt(payload, offset + 2) << 8, 3};
  }
  if (first == 0xFD) {
    if (offset + 3 >= size) return {0, 1};
    return {byteAt(payload, offset + 1) | byteAt(payload, offset + 2) << 8 | byteAt(payload, offset + 3) << 16, 4};
  }
  // 0xFB, 0xFE, 0xFF: the eight-byte form is not read.
  return {0, 9};
}

QString MySQLConnection::colName(const QByteArray& payload) {
  const auto size = static_cast<std::uint64_t>(payload.size());
  std::uint64_t offset = 0;
  // catalog, schema, table, org_table
  for (int skipped = 0; skipped < 4; ++skipped) {
    const auto [value, length] = li(payload, offset);
    offset += length + value;
  }
  const auto [value, length] = li(payload, offset);
  const std::uint64_t start = offset + length;
  const std::uint64_t end = start + value;
  if (end > size) return {};
  return mysqlTextFromUtf8(
      QByteArrayView(payload).sliced(static_cast<qsizetype>(start), static_cast<qsizetype>(value)));
}

MySQLRow MySQLConnection::textRow(const QByteArray& payload, const std::vector<QString>& cols, bool distinctCols) {
  MySQLRow row;
  // Every value takes at least one byte, so a short packet cannot make a
  // row claim room for a long list of columns.
  row.reserve(std::min(static_cast<qsizetype>(cols.size()), payload.size()));
  const auto size = static_cast<std::uint64_t>(payload.size());
  std::uint64_t p = 0;
  for (const QString& column : cols) {
    if (p >= size) break;
    if (byteAt(payload, p) == 0xFB) {
      p += 1;
      continue;
    }
    const auto [value, length] = li(payload, p);
    const std::uint64_t start = p + length;
    if (start > size) break;
    const std::uint64_t available = std::min(value, size - start);
    QString text = mysqlTextFromUtf8(
        QByteArrayView(payload).sliced(static_cast<qsizetype>(start), static_cast<qsizetype>(available)));
    if (distinctCols) row.appendNew(column, std::move(text));
    else row.insert(column, std::move(text));
    p = start + value;
  }
  return row;
}

MySQLRows MySQLConnection::readResultSet(platform::ByteStream& stream) {
  // Every packet of the result counts against the byte limit, so a peer that
  // streams definitions or rows without end is cut off early.
  qint64 bytesRead = 0;
  QByteArray packet;
  auto readCounted = [&] {
    if (!readPkt(stream, packet)) return false;
    bytesRead += packet.size() + 4;
    return true;
  };
  if (!readCounted() || packet.isEmpty()) return {};
  const auto first = static_cast<unsigned char>(packet[0]);
  if (first == 0x00 || first == 0xFF) return {};

  std::vector<QString> cols;
  for (;;) {
    if (!readCounted()) return {};
    if (isEOF(packet)) break;
    if (cols.size() == PeerLimits::kMaxResultColumns || bytesRead > PeerLimits::kMaxResultSetBytes) return {};
    cols.push_back(colName(packet));
  }

  // Only the closing EOF packet makes the rows a result. A stream that breaks
  // off (a row cut mid-packet, a stall, a hang-up) or an error packet among
  // the rows leaves a list that may lack any number of rows: a failure.
  const bool distinct = namesAreDistinct(cols);
  MySQLRows rows;
  for (;;) {
    if (!readCounted()) return {};
    if (isEOF(packet)) return rows;
    if (!packet.isEmpty() && static_cast<unsigned char>(packet[0]) == 0xFF) return {};
    if (rows.size() == PeerLimits::kMaxResultRows || bytesRead > PeerLimits::kMaxResultSetBytes) return {};
    rows.push_back(textRow(packet, cols, distinct));
  }
}
