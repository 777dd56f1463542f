/*
 * Checks the row container: values are found by column name, an insert under an existing name
 * replaces its value, and equality ignores the order in which columns were given.
 */
#include "directory/mysql/MySQLRow.h"

#include <gtest/gtest.h>

namespace {

TEST(MySQLRow, LooksColumnsUpByNameAndALaterValueReplacesAnEarlierOne) {
  MySQLRow row{{"IPAddress", "10.0.0.1"}, {"Country", "Norway"}};
  row.insert("IPAddress", "10.0.0.2");
  EXPECT_EQ(row.size(), 2);
  EXPECT_EQ(row.value("IPAddress"), "10.0.0.2");
  EXPECT_TRUE(row.contains("Country"));
  // An absent column (SQL NULL) reads as the empty text but is not held.
  EXPECT_EQ(row.value("ServerName"), QString());
  EXPECT_FALSE(row.contains("ServerName"));
}

TEST(MySQLRow, RowsAreEqualWhenTheyHoldTheSameColumnsWithTheSameValues) {
  const MySQLRow row{{"a", "1"}, {"b", ""}};
  EXPECT_EQ(row, (MySQLRow{{"b", ""}, {"a", "1"}}));
  EXPECT_NE(row, (MySQLRow{{"a", "1"}, {"b", "2"}}));
  EXPECT_NE(row, (MySQLRow{{"a", "1"}}));
  // Same size, and a lookup of the missing name would read as the same empty text, so equality has
  // to compare names too.
  EXPECT_NE(row, (MySQLRow{{"a", "1"}, {"c", ""}}));
  EXPECT_NE(row, (MySQLRow{{"a", "1"}, {"b", ""}, {"c", ""}}));
  EXPECT_EQ(MySQLRow{}, MySQLRow{});
}

}  // namespace
