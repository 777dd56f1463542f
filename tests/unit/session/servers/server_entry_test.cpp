/*
 * Checks the value behaviour of ServerEntry: equality, hashing, identity, and its keyed JSON form.
 * Most tests start from one sample entry and change a single thing, so a failure points to the
 * field concerned. Decoding is strict about missing fields and wrong types but tolerant of unknown
 * keys.
 */
#include "session/servers/ServerEntry.h"

#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

#include <limits>

namespace {

// The fields are, in order, name, ip, port, latitude and longitude.
const ServerEntry kParis{QStringLiteral("Paris"), QStringLiteral("10.0.0.1"), 4300, 48.85, 2.35};

TEST(ServerEntryTest, EqualityCoversAllFiveFields) {
  // One variant per field, in declaration order, with the other four left equal. The first differs
  // by just a trailing space, so names are compared without trimming.
  const ServerEntry variants[] = {
      {QStringLiteral("Paris "), kParis.ip, 4300, 48.85, 2.35},
      {kParis.name, QStringLiteral("10.0.0.2"), 4300, 48.85, 2.35},
      {kParis.name, kParis.ip, 4301, 48.85, 2.35},
      {kParis.name, kParis.ip, 4300, 48.86, 2.35},
      {kParis.name, kParis.ip, 4300, 48.85, 2.36},
  };
  for (const ServerEntry& other : variants) {
    EXPECT_NE(other, kParis) << other.name.toStdString();
    // The identity does not depend on ip, port or coordinates, so it is checked for the four
    // variants that keep the name.
    if (other.name == kParis.name) {
      EXPECT_EQ(other.id(), kParis.id()) << "same name, same identity";
    }
  }
  EXPECT_EQ(ServerEntry(kParis), kParis);
}

TEST(ServerEntryTest, NegativeZeroHashesLikeZero) {
  const ServerEntry zero{QStringLiteral("A"), QString(), 4300, 0.0, 0.0};
  const ServerEntry negativeZero{QStringLiteral("A"), QString(), 4300, -0.0, -0.0};
  EXPECT_EQ(zero, negativeZero);
  // 0.0 and -0.0 compare equal but differ in their sign bit, so hashing the raw bits would break
  // the rule that equal values hash alike, and the set below could then keep both entries.
  EXPECT_EQ(qHash(zero), qHash(negativeZero));
  QSet<ServerEntry> set{zero, negativeZero};
  EXPECT_EQ(set.size(), 1);
}

TEST(ServerEntryTest, KeyedFormRoundTripsWithExactlyTheFiveKeys) {
  const QJsonObject encoded = kParis.encode();
  // QJsonObject returns its keys sorted, which is why this list is alphabetical and not in field
  // order.
  EXPECT_EQ(encoded.keys(), (QStringList{QStringLiteral("ip"), QStringLiteral("latitude"), QStringLiteral("longitude"),
                                         QStringLiteral("name"), QStringLiteral("port")}));
  EXPECT_EQ(ServerEntry::decode(encoded), kParis);

  QJsonObject extra = encoded;
  extra.insert(QStringLiteral("region"), QStringLiteral("ignored"));
  EXPECT_EQ(ServerEntry::decode(extra), kParis);
}

TEST(ServerEntryTest, DecodingNeedsEveryFieldWithItsType) {
  for (const char* key : {"name", "ip", "port", "latitude", "longitude"}) {
    QJsonObject missing = kParis.encode();
    missing.remove(QLatin1String(key));
    EXPECT_FALSE(ServerEntry::decode(missing).has_value()) << "without " << key;
  }
  QJsonObject wrongType = kParis.encode();
  // A numeric string is not converted: the port has to be a JSON number.
  wrongType.insert(QStringLiteral("port"), QStringLiteral("4300"));
  EXPECT_FALSE(ServerEntry::decode(wrongType).has_value());
  // Not a 64-bit integer: fractional, or beyond the range (where a careless
  // conversion is undefined and may yield any port).
  for (const double port : {4300.5, 1e300, -1e300, 9223372036854775808.0, -9223372036854777856.0}) {
    QJsonObject badPort = kParis.encode();
    badPort.insert(QStringLiteral("port"), port);
    EXPECT_FALSE(ServerEntry::decode(badPort).has_value()) << port;
  }
  QJsonObject largestPort = kParis.encode();
  // Exactly -2^63, which a double holds without rounding, so the lower bound itself is accepted.
  // The accepted range is that of qint64, not that of network ports.
  largestPort.insert(QStringLiteral("port"), -9223372036854775808.0);
  ASSERT_TRUE(ServerEntry::decode(largestPort).has_value());
  EXPECT_EQ(ServerEntry::decode(largestPort)->port, std::numeric_limits<qint64>::min());
}

// The ip is left empty while the port already holds 4300, the same port as the sample entry.
TEST(ServerEntryTest, CustomEntryStandsForATypedAddress) {
  const ServerEntry custom = ServerEntry::custom();
  EXPECT_EQ(custom.name, QStringLiteral("Custom..."));
  EXPECT_TRUE(custom.ip.isEmpty());
  EXPECT_EQ(custom.port, 4300);
  EXPECT_EQ(custom.latitude, 0.0);
  EXPECT_EQ(custom.longitude, 0.0);
}

}  // namespace
