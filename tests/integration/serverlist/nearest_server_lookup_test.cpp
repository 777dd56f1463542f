// The nearest-server step against real echo and geolocation routes on nginx.
#include "support/ServerListFixture.h"

#include <string>

namespace serverlist {
namespace {

// API order deliberately far-to-near for a user in Berlin.
const QByteArray kThreeServers =
    metadataJson({serverJson("USA", "New York", "10.0.0.3", 40.7128, -74.006),
                  serverJson("India", "Bengaluru", "10.0.0.4", 12.97, 77.59),
                  serverJson("France", "Paris", "10.0.0.2", 48.8566, 2.3522)});
// Names in the order of kThreeServers; change the two together. Paris, the nearest to Berlin,
// stands last, so a list that was sorted for that user cannot pass for an untouched one.
const QStringList kApiOrder{"USA - New York", "India - Bengaluru", "France - Paris"};

using NearestServerLookupTest = ServerListTest;

TEST_F(NearestServerLookupTest, ReplyWithLineBreakAndExtraCommasLocatesTheUser) {
  nginx().serve("metadata.json", kThreeServers);
  // The empty pieces between commas and the line break must be ignored, which leaves 12.97 and
  // 77.59. That is Bengaluru's own position, so India comes first, then Paris, then New York.
  nginx().serve("geo.txt", ",12.97,,77.59,\n");
  auto manager = startManager();
  ASSERT_TRUE(waitForStatus(*manager, "Nearest server: India - Bengaluru")) << manager->statusText().toStdString();
  EXPECT_EQ(namesOf(manager->servers()), (QStringList{"India - Bengaluru", "France - Paris", "USA - New York"}));
  EXPECT_EQ(manager->selectedServer().name, "India - Bengaluru");
}

struct UnusableLocationCase {
  std::string name;
  QByteArray reply;
};

// Each case gets a lookup that is answered, but with text that does not give a position.
class UnusableLocationTest : public ServerListTest, public ::testing::WithParamInterface<UnusableLocationCase> {};

TEST_P(UnusableLocationTest, ListStaysInSourceOrderAndNothingIsSelected) {
  nginx().serve("metadata.json", kThreeServers);
  nginx().serve("geo.txt", GetParam().reply);
  auto manager = startManager();
  // This status means a reply came but could not be used. A service that cannot be reached gives
  // "Could not resolve location" instead.
  ASSERT_TRUE(waitForStatus(*manager, "Location unavailable — servers listed as-is"))
      << manager->statusText().toStdString();
  EXPECT_EQ(namesOf(manager->servers()), kApiOrder);
  // The custom entry is the selection before any server is picked, so equality shows that no
  // automatic choice was made.
  EXPECT_EQ(manager->selectedServer(), ServerEntry::custom());
  EXPECT_TRUE(log_->contains("error: Unexpected 127.0.0.1 response format"));
}

// Exactly two numbers are required: a third one rejects the reply instead of being cut off, and
// "52.52,east" fails although its first half is a valid number.
INSTANTIATE_TEST_SUITE_P(Replies, UnusableLocationTest,
                         ::testing::Values(UnusableLocationCase{"three_numbers", "52.52,13.405,7\n"},
                                           UnusableLocationCase{"one_number", "52.52\n"},
                                           UnusableLocationCase{"word", "52.52,east\n"},
                                           UnusableLocationCase{"empty", ""}),
                         [](const auto& info) { return info.param.name; });

TEST_F(NearestServerLookupTest, UnreachableEchoSendsNoGeolocationRequest) {
  auto deployment = loopbackDeployment();
  // The address from the echo service is needed to build the geolocation request, so a failure
  // here ends the step before that request.
  deployment.echoServiceAddress = "https://[::1]:8443/";  // nothing listens there
  platform::Deployment::setCurrentForTests(deployment);
  nginx().serve("metadata.json", kThreeServers);
  auto manager = startManager();
  ASSERT_TRUE(waitForStatus(*manager, "Could not determine location — servers listed as-is"))
      << manager->statusText().toStdString();
  EXPECT_EQ(namesOf(manager->servers()), kApiOrder);
  EXPECT_EQ(manager->selectedServer(), ServerEntry::custom());
  // The list was loaded before the location step, and the failure changes only the status line,
  // not the list message.
  EXPECT_EQ(manager->serverListMessage(), "3 servers loaded");
  EXPECT_TRUE(requestsTo("/127.0.0.1/latlong/").isEmpty());
  EXPECT_FALSE(log_->contains("info: User public IP resolved"));
}

TEST_F(NearestServerLookupTest, EchoReplyThatIsNotUtf8CountsAsNoAddress) {
  nginx().serve("metadata.json", kThreeServers);
  // The bytes 0xFF and 0xFE never occur in UTF-8. The reply is refused as a whole; the readable
  // characters after them are not used.
  nginx().serve("echo.txt", QByteArray("\xff\xfe 1.2.3.4", 9));
  auto manager = startManager();
  ASSERT_TRUE(waitForStatus(*manager, "Could not determine location — servers listed as-is"))
      << manager->statusText().toStdString();
  EXPECT_EQ(namesOf(manager->servers()), kApiOrder);
}

TEST_F(NearestServerLookupTest, UnreachableGeolocationServiceSaysSo) {
  auto deployment = loopbackDeployment();
  // An IPv6 address needs brackets when a port follows. The echo route still works here, so only
  // the second request of the step fails.
  deployment.geolocationHost = "[::1]:8443";
  platform::Deployment::setCurrentForTests(deployment);
  nginx().serve("metadata.json", kThreeServers);
  auto manager = startManager();
  ASSERT_TRUE(waitForStatus(*manager, "Could not resolve location — servers listed as-is"))
      << manager->statusText().toStdString();
  EXPECT_EQ(namesOf(manager->servers()), kApiOrder);
  EXPECT_EQ(manager->selectedServer(), ServerEntry::custom());
}

TEST_F(NearestServerLookupTest, EchoReplyCannotReshapeTheGeolocationRequest) {
  nginx().serve("metadata.json", kThreeServers);
  // The text holds characters that have a meaning in a URL. Unescaped, "?" would end the path and
  // "#" would cut off everything after it, the real key included.
  nginx().serve("echo.txt", " 1.2.3.4/../api/v1.0/Metadata/metadata?key=#\n");
  auto manager = startManager();
  ASSERT_TRUE(waitForStatus(*manager, "Location unavailable — servers listed as-is"))
      << manager->statusText().toStdString();
  // The outer space and line break are gone and the rest has become one path segment: "/" is sent
  // as %2F, "?" as %3F, "=" as %3D and "#" as %23, while the dots stay.
  const QStringList lookups = requestsTo("/1.2.3.4");
  ASSERT_EQ(lookups.size(), 1) << nginx().requestLog().join("\n").toStdString();
  EXPECT_TRUE(lookups.front().startsWith(
      "/1.2.3.4%2F..%2Fapi%2Fv1.0%2FMetadata%2Fmetadata%3Fkey%3D%23/latlong/?key=test-key |"))
      << lookups.front().toStdString();
  // Only the news fetch and the directory fetch reached the metadata route.
  EXPECT_EQ(requestsTo("/api/").size(), 2);
}

TEST_F(NearestServerLookupTest, EntryAtTheUsersPositionComesFirstAndTiesKeepOrder) {
  // Berlin is delivered last but lies at distance zero, so it must move to the front. The two
  // Paris entries share their coordinates and thus tie; the sort has to be stable to keep A before
  // B.
  nginx().serve("metadata.json", metadataJson({serverJson("USA", "New York", "10.0.0.3", 40.7128, -74.006),
                                               serverJson("France", "Paris A", "10.0.0.5", 48.8566, 2.3522),
                                               serverJson("France", "Paris B", "10.0.0.6", 48.8566, 2.3522),
                                               serverJson("Germany", "Berlin", "10.0.0.7", 52.52, 13.405)}));
  auto manager = startManager();
  ASSERT_TRUE(waitForStatus(*manager, "Nearest server: Germany - Berlin")) << manager->statusText().toStdString();
  EXPECT_EQ(namesOf(manager->servers()),
            (QStringList{"Germany - Berlin", "France - Paris A", "France - Paris B", "USA - New York"}));
}

}  // namespace
}  // namespace serverlist
