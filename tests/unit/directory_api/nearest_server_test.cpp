/*
 * Covers the pieces used to order servers by their distance from the user. A "latitude,longitude"
 * text is parsed into a position, distanceKm measures between two positions on a sphere, and
 * sortByDistance orders the server list by that measure. Further tests check how an address is
 * placed in the geolocation request URL and how masked key bytes are read. That last test replaces
 * the process-wide deployment and must reload it when it ends.
 */
#include "platform/settings/Deployment.h"
#include "session/manager/RDPManager.h"
#include "session/servers/NearestServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct ParseCase {
  std::string name;
  QString body;
  // Holds latitude, then longitude; no value means the body must be refused.
  std::optional<std::pair<double, double>> expected;
};

class LatLongReplyTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(LatLongReplyTest, NeedsExactlyTwoWholeNumbers) {
  const auto parsed = parseLatLongReply(GetParam().body);
  // After this fatal check both sides hold a value or neither does, so the early return below also
  // guards the reads of the expected pair.
  ASSERT_EQ(parsed.has_value(), GetParam().expected.has_value());
  if (!parsed) return;
  EXPECT_DOUBLE_EQ(parsed->latitude, GetParam().expected->first);
  EXPECT_DOUBLE_EQ(parsed->longitude, GetParam().expected->second);
}

// White space is trimmed only at the ends of the whole body, and empty pieces between commas are
// dropped. So ",,12.97,,,77.59,\n" leaves exactly two numbers, while "12.97, 77.59" is refused
// because its second piece still starts with a blank. A lone line break between two commas is a
// piece too, not an empty one, and spoils the reply. Texts such as nan, inf and 1e400 are refused,
// which keeps non-finite coordinates out of the distance calculation.
INSTANTIATE_TEST_SUITE_P(
    Replies, LatLongReplyTest,
    ::testing::Values(
        ParseCase{"plain_with_line_break", "12.97,77.59\n", std::pair{12.97, 77.59}},
        ParseCase{"surrounding_blanks", "  \t12.97,77.59\r\n", std::pair{12.97, 77.59}},
        ParseCase{"extra_commas_everywhere", ",,12.97,,,77.59,\n", std::pair{12.97, 77.59}},
        ParseCase{"signs_and_integers", "-33,+151", std::pair{-33.0, 151.0}},
        ParseCase{"exponent", "1.5e1,-2E0", std::pair{15.0, -2.0}},
        ParseCase{"three_numbers", "1,2,3", std::nullopt},
        ParseCase{"one_number", "12.97", std::nullopt},
        ParseCase{"word_for_number", "12.97,east", std::nullopt},
        ParseCase{"blank_inside_piece", "12.97, 77.59", std::nullopt},
        ParseCase{"line_break_before_comma", "12.97\n,77.59", std::nullopt},
        ParseCase{"line_break_after_comma", "12.97,\n77.59", std::nullopt},
        ParseCase{"carriage_return_before_comma", "12.97\r,77.59", std::nullopt},
        ParseCase{"line_break_inside_piece", "12.\n97,77.59", std::nullopt},
        ParseCase{"blank_before_comma", "12.97 ,77.59", std::nullopt},
        ParseCase{"tab_after_comma", "12.97,\t77.59", std::nullopt},
        ParseCase{"line_break_between_commas", "12.97,\n,77.59", std::nullopt},
        ParseCase{"trailing_junk_in_piece", "12.97x,77.59", std::nullopt},
        ParseCase{"not_a_number", "nan,1", std::nullopt},
        ParseCase{"infinity", "inf,1", std::nullopt},
        ParseCase{"hexadecimal", "0x10,1", std::nullopt},
        ParseCase{"overflow", "1e400,1", std::nullopt},
        ParseCase{"empty", "", std::nullopt},
        ParseCase{"only_commas", ",,,", std::nullopt}),
    [](const auto& info) { return info.param.name; });

constexpr GeoPosition kBerlin{52.52, 13.405};
const ServerEntry kParis{"Paris", "10.0.0.2", 4300, 48.8566, 2.3522};
const ServerEntry kNewYork{"New York", "10.0.0.3", 4300, 40.7128, -74.006};

TEST(DistanceTest, KnownCityDistances) {
  EXPECT_NEAR(distanceKm(kBerlin, {kParis.latitude, kParis.longitude}), 877.5, 1.0);
  EXPECT_NEAR(distanceKm(kBerlin, {kNewYork.latitude, kNewYork.longitude}), 6385.0, 1.0);
  // The distance of a point to itself must be exactly zero, with no tolerance for rounding.
  EXPECT_EQ(distanceKm(kBerlin, kBerlin), 0.0);
}

TEST(DistanceTest, AntipodalPointIsHalfTheCircumferenceNotNaN) {
  // Rounding takes the haversine term just past 1 for this pair.
  const double distance = distanceKm({-81.6, 10.0}, {81.6, -170.0});
  // Once the term exceeds 1, an arcsine of its root, or a square root of one minus it, would give
  // NaN, so the term has to be held in range.
  ASSERT_TRUE(std::isfinite(distance));
  // With an Earth radius of 6371 km, half the circumference is about 20015.09 km.
  EXPECT_NEAR(distance, 3.141592653589793 * 6371, 1e-6);
}

std::vector<QString> namesOf(const std::vector<ServerEntry>& servers) {
  std::vector<QString> names;
  for (const auto& entry : servers) names.push_back(entry.name);
  return names;
}

TEST(SortByDistanceTest, NearestFirstAndTiesKeepListOrder) {
  const ServerEntry paris2{"Paris again", "10.0.0.4", 4300, 48.8566, 2.3522};
  const ServerEntry here{"Here", "10.0.0.5", 4300, kBerlin.latitude, kBerlin.longitude};
  // The opposite point has the negated latitude and a longitude shifted by 180 degrees, here
  // -166.595, which makes this entry the farthest possible.
  const ServerEntry antipode{"Antipode", "10.0.0.6", 4300, -52.52, 13.405 - 180};
  std::vector<ServerEntry> servers{kNewYork, antipode, kParis, paris2, here};
  sortByDistance(servers, kBerlin);
  // The distances are 0, about 877.5 twice, about 6385 and about 20015 km. The two Paris entries
  // tie and must stay in the order they were given, so the sort has to be stable.
  EXPECT_EQ(namesOf(servers), (std::vector<QString>{"Here", "Paris", "Paris again", "New York", "Antipode"}));
}

TEST(SortByDistanceTest, DatabaseEntriesAllAtOriginKeepTheirOrder) {
  // The names are out of alphabetical order on purpose, so a tie broken by name or address would
  // be noticed.
  std::vector<ServerEntry> servers{{"c", "3", 4300, 0, 0}, {"a", "1", 4300, 0, 0}, {"b", "2", 4300, 0, 0}};
  const auto before = servers;
  sortByDistance(servers, kBerlin);
  EXPECT_EQ(servers, before);
}

// A NaN distance would compare as neither smaller nor larger than the others, which breaks the
// ordering a standard sort requires and leaves its result undefined.
TEST(SortByDistanceTest, NearAntipodalEntriesStillOrderConsistently) {
  const GeoPosition user{-81.6, 10.0};
  std::vector<ServerEntry> servers{{"antipode", "1", 4300, 81.6, -170.0},
                                   {"close", "2", 4300, -81.0, 10.0},
                                   {"antipode twin", "3", 4300, 81.6, -170.0}};
  sortByDistance(servers, user);
  EXPECT_EQ(namesOf(servers), (std::vector<QString>{"close", "antipode", "antipode twin"}));
}

struct UrlCase {
  std::string name;
  QString address;
  QString expectedPathAndQuery;
};

class GeolocationUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(GeolocationUrlTest, AddressStaysOneSegmentOfThePath) {
  const QUrl url = geolocationRequestUrl("geo.example.invalid", GetParam().address, "KEY");
  ASSERT_TRUE(url.isValid());
  EXPECT_EQ(url.host(), "geo.example.invalid");
  EXPECT_EQ(url.scheme(), "https");
  // The query must be exactly the one key, so an address containing "?key=other" cannot add or
  // replace a parameter.
  EXPECT_EQ(url.query(QUrl::FullyEncoded), "key=KEY");
  EXPECT_FALSE(url.hasFragment());
  // Without scheme and authority, path and query remain. The fully encoded form keeps an escaped
  // slash visible as %2F, so it cannot be mistaken for a real separator.
  EXPECT_EQ(url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded),
            GetParam().expectedPathAndQuery);
}

INSTANTIATE_TEST_SUITE_P(
    EchoReplies, GeolocationUrlTest,
    ::testing::Values(
        UrlCase{"ipv4_unchanged", "203.0.113.7", "/203.0.113.7/latlong/?key=KEY"},
        UrlCase{"ipv6_keeps_colons", "2001:db8::1", "/2001:db8::1/latlong/?key=KEY"},
        UrlCase{"empty_address", "", "//latlong/?key=KEY"},
        UrlCase{"query_marker", "1.2.3.4?key=other&x=", "/1.2.3.4%3Fkey%3Dother%26x%3D/latlong/?key=KEY"},
        UrlCase{"fragment_marker", "1.2.3.4#", "/1.2.3.4%23/latlong/?key=KEY"},
        UrlCase{"path_climb", "../../admin/", "/..%2F..%2Fadmin%2F/latlong/?key=KEY"},
        UrlCase{"dot_dot_stays_on_host_and_query", "..", "/../latlong/?key=KEY"},
        UrlCase{"other_host", "@evil.invalid/", "/%40evil.invalid%2F/latlong/?key=KEY"},
        UrlCase{"blank_inside", "1.2.3.4 x", "/1.2.3.4%20x/latlong/?key=KEY"}),
    [](const auto& info) { return info.param.name; });

TEST(KeyTableTest, UnmasksWithTheDeploymentByteAndRejectsBadUtf8) {
  platform::Deployment deployment;
  deployment.geolocationKeyByte = 0x5A;
  platform::Deployment::setCurrentForTests(deployment);

  QByteArray masked("key-123");
  // XOR with the same byte undoes itself: 'k' is 0x6B, becomes 0x31 here, and a second XOR with
  // 0x5A gives 0x6B again.
  for (char& byte : masked) byte = static_cast<char>(byte ^ 0x5A);
  EXPECT_EQ(RDPManager::_gd(masked), "key-123");
  EXPECT_EQ(RDPManager::_gd(QByteArray()), "");
  // 0xFF is never valid in UTF-8.
  EXPECT_EQ(RDPManager::_gd(QByteArray(1, static_cast<char>(0xFF ^ 0x5A))), "");
  // A multi-byte sequence cut short is not valid either.
  EXPECT_EQ(RDPManager::_gd(QByteArray(1, static_cast<char>(0xC3 ^ 0x5A))), "");
  // The checks above are non-fatal, so this line is reached even if one fails, and the changed key
  // byte does not leak into later tests.
  platform::Deployment::reloadForTests();
}

}  // namespace
