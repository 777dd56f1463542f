// A result set is read only as far as a real directory goes: more columns,
// rows or bytes than the limits allow make it a failure (the empty list),
// and reading stops there instead of taking in whatever the peer sends.
#include "directory/PeerLimits.h"
#include "directory/mysql/MySQLConnection.h"
#include "fuzz/MemoryStream.h"
#include "support/MySQLPackets.h"

#include <gtest/gtest.h>

namespace {

namespace pk = testsupport::mysqlpackets;

// Column count, definitions, EOF, rows, EOF, framed with running ids.
QByteArray resultOf(int columns, int rows, int valueBytes) {
  QByteArray bytes = pk::frame(pk::lengthEncoded(static_cast<std::uint64_t>(columns)), 1);
  std::uint8_t seq = 2;
  for (int c = 0; c < columns; ++c) bytes += pk::frame(pk::columnDefinition("c" + QByteArray::number(c)), seq++);
  bytes += pk::frame(pk::eof(), seq++);
  const std::vector<std::optional<QByteArray>> row(static_cast<std::size_t>(columns), QByteArray(valueBytes, 'v'));
  const QByteArray rowPacket = pk::textRow(row);
  for (int r = 0; r < rows; ++r) bytes += pk::frame(rowPacket, seq++);
  return bytes + pk::frame(pk::eof(), seq);
}

TEST(ResultSetLimits, ResultsWithinTheLimitsAreReadWholeAndLargerOnesFail) {
  const int maxColumns = static_cast<int>(PeerLimits::kMaxResultColumns);
  const int maxRows = static_cast<int>(PeerLimits::kMaxResultRows);
  struct Case {
    const char* name;
    int columns;
    int rows;
    int valueBytes;
    std::size_t expectedRows;
  };
  const Case cases[] = {
      {"most columns", maxColumns, 1, 1, 1},
      {"one column too many", maxColumns + 1, 1, 1, 0},
      {"most rows", 3, maxRows, 8, static_cast<std::size_t>(maxRows)},
      {"one row too many", 3, maxRows + 1, 8, 0},
      // 6 columns of 1000 bytes in 3000 rows: about 18 MB.
      {"more bytes than a result may hold", 6, 3000, 1000, 0},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    MemoryStream stream(resultOf(item.columns, item.rows, item.valueBytes), 1 << 16, false);
    EXPECT_EQ(MySQLConnection::readResultSet(stream).size(), item.expectedRows);
  }
}

}  // namespace
