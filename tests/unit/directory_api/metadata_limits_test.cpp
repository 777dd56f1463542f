// The metadata reply within the limits: a directory of at most the largest
// size decodes, a larger one fails as a whole; news texts are cut, never
// between the halves of a character, and only the first items are kept.
#include "directory/PeerLimits.h"
#include "session/servers/MetadataResponse.h"

#include <gtest/gtest.h>

namespace {

QByteArray repliesWithServers(std::size_t count) {
  QByteArray items;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) items += ',';
    items += R"({"country_name":"C","region_name":"R","ip_address":"10.0.0.1","server_name":"S","lattitude":1,"longitude":2})";
  }
  return R"({"success":true,"data":{"servers":[)" + items + "]}}";
}

TEST(MetadataLimits, TheLargestDirectoryDecodesAndALargerOneFailsWhole) {
  const auto largest = decodeMetadataResponse(repliesWithServers(PeerLimits::kMaxServers));
  ASSERT_TRUE(std::holds_alternative<MetadataResponse>(largest));
  EXPECT_EQ(std::get<MetadataResponse>(largest).data->servers.size(), PeerLimits::kMaxServers);

  const auto larger = decodeMetadataResponse(repliesWithServers(PeerLimits::kMaxServers + 1));
  ASSERT_TRUE(std::holds_alternative<MetadataDecodeError>(larger));
  EXPECT_TRUE(std::get<MetadataDecodeError>(larger).description.startsWith("data.servers"));
}

TEST(MetadataLimits, NewsTextsAreCutWholeCharactersAndTheListBounded) {
  const qsizetype titleLimit = PeerLimits::kMaxNewsTitleChars;
  // A character outside the basic plane takes two UTF-16 units; here it would straddle the cut.
  const QString straddling = QString(titleLimit - 1, u'a') + QStringLiteral("\U0001F600") + QStringLiteral("tail");
  std::vector<MetadataNewsItem> items;
  items.push_back({straddling, QString(PeerLimits::kMaxNewsDetailChars + 5, u'd'), QString(10, u'l')});
  items.push_back({QStringLiteral("long link"), QStringLiteral("d"),
                   QStringLiteral("https://example.invalid/") + QString(PeerLimits::kMaxNewsLinkChars, u'x')});
  for (std::size_t i = 0; i < PeerLimits::kMaxNewsItems + 10; ++i) items.push_back({QStringLiteral("t"), QStringLiteral("d"), {}});

  const auto news = usableNewsItems(items);
  ASSERT_EQ(news.size(), PeerLimits::kMaxNewsItems);
  EXPECT_EQ(news[0].title, QString(titleLimit - 1, u'a'));
  EXPECT_EQ(news[0].detail.size(), PeerLimits::kMaxNewsDetailChars);
  EXPECT_EQ(news[0].link, QString(10, u'l'));
  EXPECT_EQ(news[1].title, "long link");
  EXPECT_FALSE(news[1].link.has_value());
}

}  // namespace
