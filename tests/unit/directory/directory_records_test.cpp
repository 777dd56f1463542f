// The directory's row names and failure texts as the launcher shows them.
#include "directory/OskuDBClient.h"

#include <gtest/gtest.h>

namespace {

// Country and server are trimmed before the choice is made, so a field of blanks counts as
// missing: " \n " with " Berlin-1" gives "Berlin-1" without a dash.
TEST(OskuDBServerRowDisplayName, PrefersCountryAndServerThenEitherThenTheAddress) {
  struct Case {
    QString country;
    QString server;
    QString expected;
  };
  const std::vector<Case> cases = {
      {" Germany\n", "\tBerlin-1 ", "Germany - Berlin-1"},
      {"", "Berlin-1", "Berlin-1"},
      {" \n ", " Berlin-1", "Berlin-1"},
      {"Germany ", "", "Germany"},
      {"Germany", "   ", "Germany"},
      {"", "", "10.0.0.7"},
      {" ", "\n", "10.0.0.7"},
  };
  for (const Case& c : cases) {
    // The order is country, address, server. All three are given as strings, so swapping two of
    // them would still compile.
    const OskuDBServerRow row{c.country, QStringLiteral("10.0.0.7"), c.server};
    EXPECT_EQ(row.displayName().toStdString(), c.expected.toStdString())
        << "country '" << c.country.toStdString() << "', server '" << c.server.toStdString() << "'";
  }
}

// A connection failure appends its detail to the text; the other two kinds are built without a
// detail and give a fixed sentence.
TEST(OskuDBErrorDescription, UserFacingTexts) {
  using Kind = OskuDBError::Kind;
  EXPECT_EQ(OskuDBError({Kind::connectionFailed, QStringLiteral("Connection timed out")}).errorDescription().toStdString(),
            "DB connection failed: Connection timed out");
  EXPECT_EQ(OskuDBError({Kind::noResults, {}}).errorDescription().toStdString(), "No servers returned from database");
  EXPECT_EQ(OskuDBError({Kind::missingCredentials, {}}).errorDescription().toStdString(),
            "Enter Username and password to get available servers");
}

}  // namespace
