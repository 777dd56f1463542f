/*
 * Pins which metadata reply bodies decode and what becomes of the decoded data. Two readers are
 * covered: decodeMetadataResponse takes the whole reply, while decodeMetadataNews looks only at
 * the news part and tolerates faults elsewhere. Each returns a variant of a response or a
 * MetadataDecodeError, so the tests check which alternative is held before they read it. Two
 * tables of bodies cover acceptance and refusal; the mapping tests then pass decoded items on to
 * serverEntryFrom and usableNewsItems and compare the results.
 */
#include "session/servers/MetadataResponse.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One valid server item; cases replace or drop single keys of it.
QByteArray serverItem(const QByteArray& override = {}) {
  // An empty override stands for the valid default item, so this function cannot be used to
  // produce an empty one.
  if (!override.isEmpty()) return override;
  // The reader expects the key "lattitude" with a double t; the row latitude_spelled_once shows
  // that the usual spelling is refused as a missing field.
  return R"({"country_name":"Germany","region_name":"Hesse","ip_address":"10.0.0.1",)"
         R"("server_name":"FRA-1","longitude":8.68,"lattitude":50.11})";
}

// The item is inserted as raw text, not as a parsed value, so passing "null" yields a servers
// array that holds a JSON null.
QByteArray replyWith(const QByteArray& item) {
  return R"({"success":true,"data":{"servers":[)" + item + R"(]}})";
}

// The name becomes part of the GoogleTest test name, so it must be unique within its table and use
// only letters, digits and underscores.
struct DecodeCase {
  std::string name;
  QByteArray body;
  bool decodes;
};

class MetadataDecodingTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(MetadataDecodingTest, AcceptsOnlyWellFormedReplies) {
  const auto decoded = decodeMetadataResponse(GetParam().body);
  // The streamed text is evaluated only when the check fails. It shows the decoder's reason if a
  // good body was refused, or "decoded" if a bad one was accepted.
  EXPECT_EQ(std::holds_alternative<MetadataResponse>(decoded), GetParam().decodes)
      << (std::holds_alternative<MetadataDecodeError>(decoded)
              ? std::get<MetadataDecodeError>(decoded).description.toStdString()
              : std::string("decoded"));
}

// The rows separate optional from required parts. An absent or null "data" or "news" counts as
// missing and is accepted, but "success" must be a boolean and "servers" must be an array once
// "data" is an object. The value of "success" does not matter for decoding: false still decodes,
// while null or 1 fails. One malformed server or news item fails the whole reply instead of being
// skipped, and unknown keys are ignored at each level.
INSTANTIATE_TEST_SUITE_P(
    Replies, MetadataDecodingTest,
    ::testing::Values(
        DecodeCase{"good", replyWith(serverItem()), true},
        DecodeCase{"success_false_still_decodes", R"({"success":false,"data":{"servers":[)" + serverItem() + "]}}", true},
        DecodeCase{"no_data", R"({"success":true})", true},
        DecodeCase{"null_data_is_absent", R"({"success":true,"data":null})", true},
        DecodeCase{"unknown_keys_ignored_everywhere",
                   R"({"success":true,"extra":1,"data":{"servers":[{"country_name":"A","region_name":"B",)"
                   R"("ip_address":"1.2.3.4","server_name":"S","longitude":1,"lattitude":2,"more":[1]}],"x":{}}})",
                   true},
        DecodeCase{"integer_coordinates", replyWith(R"({"country_name":"A","region_name":"B","ip_address":"",)"
                                                    R"("server_name":"S","longitude":1,"lattitude":-2})"),
                   true},
        DecodeCase{"news_null_is_absent", R"({"success":true,"data":{"servers":[],"news":null}})", true},
        DecodeCase{"news_item_fields_null_or_absent",
                   R"({"success":true,"data":{"servers":[],"news":[{"title":null},{}]}})", true},
        DecodeCase{"missing_success", R"({"data":{"servers":[]}})", false},
        DecodeCase{"null_success", R"({"success":null})", false},
        DecodeCase{"success_as_number", R"({"success":1})", false},
        DecodeCase{"data_not_object", R"({"success":true,"data":[]})", false},
        DecodeCase{"missing_servers", R"({"success":true,"data":{"news":[]}})", false},
        DecodeCase{"null_servers", R"({"success":true,"data":{"servers":null}})", false},
        DecodeCase{"servers_not_array", R"({"success":true,"data":{"servers":{}}})", false},
        DecodeCase{"null_server_item", replyWith("null"), false},
        DecodeCase{"missing_region_name", replyWith(R"({"country_name":"A","ip_address":"1.2.3.4",)"
                                                    R"("server_name":"S","longitude":1,"lattitude":2})"),
                   false},
        DecodeCase{"latitude_spelled_once", replyWith(R"({"country_name":"A","region_name":"B","ip_address":"1",)"
                                                      R"("server_name":"S","longitude":1,"latitude":2})"),
                   false},
        DecodeCase{"null_ip_address", replyWith(R"({"country_name":"A","region_name":"B","ip_address":null,)"
                                                R"("server_name":"S","longitude":1,"lattitude":2})"),
                   false},
        DecodeCase{"coordinate_as_string", replyWith(R"({"country_name":"A","region_name":"B","ip_address":"1",)"
                                                     R"("server_name":"S","longitude":"1","lattitude":2})"),
                   false},
        DecodeCase{"name_as_number", replyWith(R"({"country_name":"A","region_name":"B","ip_address":"1",)"
                                               R"("server_name":7,"longitude":1,"lattitude":2})"),
                   false},
        DecodeCase{"malformed_news_item_fails_whole_reply",
                   R"({"success":true,"data":{"servers":[)" + serverItem() + R"(],"news":[{"title":5}]}})", false},
        DecodeCase{"news_item_not_object", R"({"success":true,"data":{"servers":[],"news":["x"]}})", false},
        DecodeCase{"top_level_array", "[]", false},
        DecodeCase{"empty_body", "", false},
        DecodeCase{"truncated_json", R"({"success":true,"data":{"servers":[)", false},
        DecodeCase{"trailing_garbage", R"({"success":true} x)", false}),
    [](const auto& info) { return info.param.name; });

// The server items deliberately list longitude before latitude, while ServerEntry takes latitude
// first, so swapped coordinates would show up in the comparison.
TEST(MetadataMapping, ServerItemsBecomeEntriesInReplyOrder) {
  const auto decoded = decodeMetadataResponse(
      R"({"success":true,"data":{"servers":[)"
      R"({"country_name":"Germany","region_name":"Hesse","ip_address":" 10.0.0.1 ","server_name":"FRA-1","longitude":8.68,"lattitude":50.11},)"
      R"({"country_name":"","region_name":"","ip_address":"","server_name":" Lone ","longitude":-74.006,"lattitude":40.7128}]}})");
  // A fatal check is needed here, because std::get on the wrong alternative throws.
  ASSERT_TRUE(std::holds_alternative<MetadataResponse>(decoded));
  // This reference points into decoded, which therefore has to stay alive for the rest of the
  // test.
  const auto& servers = std::get<MetadataResponse>(decoded).data->servers;
  ASSERT_EQ(servers.size(), 2u);

  const ServerEntry first = serverEntryFrom(servers[0]);
  // The country and server name are joined as "Germany - FRA-1". The blanks around the address
  // survive, and the port is 4300 although the reply names none.
  EXPECT_EQ(first, (ServerEntry{"Germany - FRA-1", " 10.0.0.1 ", 4300, 50.11, 8.68}));
  // An empty country leaves the server name alone, untrimmed; an empty address is kept.
  const ServerEntry second = serverEntryFrom(servers[1]);
  EXPECT_EQ(second, (ServerEntry{" Lone ", "", 4300, 40.7128, -74.006}));
}

// Six items go in and three come out. An absent detail, a null detail and an empty title each drop
// only their own item, and the remaining ones keep their order.
TEST(MetadataMapping, NewsKeepsOnlyItemsWithTitleAndDetail) {
  const auto decoded = decodeMetadataNews(
      R"({"data":{"news":[)"
      R"({"title":"Kept","data":"Body","link":"https://example.invalid/a"},)"
      R"({"title":"No detail"},)"
      R"({"title":"","data":"Empty title"},)"
      R"({"title":"Null detail","data":null},)"
      R"({"title":"Kept too","data":"Second"},)"
      R"({"title":"Empty link","data":"Third","link":""}]}})");
  // The body has no "success" key, which decodeMetadataResponse would refuse; the news reader
  // accepts it.
  ASSERT_TRUE(std::holds_alternative<MetadataNewsResponse>(decoded));
  const auto items = usableNewsItems(*std::get<MetadataNewsResponse>(decoded).news);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].title, "Kept");
  EXPECT_EQ(items[0].detail, "Body");
  EXPECT_EQ(items[0].link, QString("https://example.invalid/a"));
  EXPECT_EQ(items[1].title, "Kept too");
  // An absent link stays absent, whereas the empty link of the third item below is kept as a
  // present but empty text.
  EXPECT_FALSE(items[1].link.has_value());
  EXPECT_EQ(items[2].link, QString(""));
  // The reply carries no id, so ids are assigned on the way, and two different items must not end
  // up with the same one.
  EXPECT_NE(items[0].id, items[1].id);
}

// hasNews is read only when decodes is true; rows that must fail set it to false merely to fill
// the field.
struct NewsDecodeCase {
  std::string name;
  QByteArray body;
  bool decodes;
  bool hasNews;
};

class MetadataNewsDecodingTest : public ::testing::TestWithParam<NewsDecodeCase> {};

TEST_P(MetadataNewsDecodingTest, ReadsOnlyDataAndNews) {
  const auto decoded = decodeMetadataNews(GetParam().body);
  // This check is fatal so that a body which wrongly fails to decode never reaches the std::get
  // below.
  ASSERT_EQ(std::holds_alternative<MetadataNewsResponse>(decoded), GetParam().decodes);
  if (GetParam().decodes) {
    EXPECT_EQ(std::get<MetadataNewsResponse>(decoded).news.has_value(), GetParam().hasNews);
  }
}

// A "servers" of 5 and a "success" of "x" pass here although the full reader refuses such types,
// so a broken directory does not cost the user the news. Within its own part this reader is just
// as strict: a link given as an array fails the whole reply. A missing "data" or "news" is not an
// error but decodes to a response without news.
INSTANTIATE_TEST_SUITE_P(
    Replies, MetadataNewsDecodingTest,
    ::testing::Values(
        NewsDecodeCase{"only_data_and_news", R"({"data":{"news":[{"title":"T","data":"D"}]}})", true, true},
        NewsDecodeCase{"servers_of_wrong_type_not_read", R"({"success":"x","data":{"servers":5,"news":[]}})", true,
                       true},
        NewsDecodeCase{"no_data", R"({})", true, false},
        NewsDecodeCase{"no_news", R"({"data":{}})", true, false},
        NewsDecodeCase{"null_news", R"({"data":{"news":null}})", true, false},
        NewsDecodeCase{"malformed_item", R"({"data":{"news":[{"link":[]}]}})", false, false},
        NewsDecodeCase{"data_not_object", R"({"data":"news"})", false, false},
        NewsDecodeCase{"not_json", "<html></html>", false, false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
