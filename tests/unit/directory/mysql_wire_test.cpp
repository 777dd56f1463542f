// The pure parsers and builders of the MySQL client, byte for byte.
#include "directory/mysql/MySQLConnection.h"
#include "support/MySQLPackets.h"

#include <gtest/gtest.h>

namespace {

namespace pk = testsupport::mysqlpackets;
using Conn = MySQLConnection;

// Twenty different bytes, none of them zero, so a seed that is cut short or joined at the wrong
// place cannot compare equal.
const QByteArray kSeed = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f1011121314");

// Takes ints because a braced list of char would reject values above 0x7F as narrowing where char
// is signed.
QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(static_cast<char>(v));
  return out;
}

// The size returned counts the prefix itself, so a caller can add it to its offset to reach the
// data.
TEST(MySQLLengthEncoded, ReadsEachPrefixAndFallsBackOnShortInput) {
  struct Case {
    QByteArray payload;
    std::uint64_t offset;
    std::uint64_t value;
    std::uint64_t size;
  };
  // Lengths are little-endian: FC 34 12 gives 0x1234 and size 3. A prefix whose length bytes are
  // cut off, or an offset at the end, gives value 0 and size 1, so a caller still moves forward.
  // FB, FE and FF give value 0 and size 9, even when eight length bytes do follow.
  const std::vector<Case> cases = {
      {{}, 0, 0, 1},
      {bytes({0x05}), 1, 0, 1},
      {bytes({0xFA}), 0, 250, 1},
      {bytes({0xFC, 0x34, 0x12}), 0, 0x1234, 3},
      {bytes({0xFC, 0x34}), 0, 0, 1},
      {bytes({0xFD, 0x56, 0x34, 0x12}), 0, 0x123456, 4},
      {bytes({0xFD, 0x56, 0x34}), 0, 0, 1},
      {bytes({0xFB}), 0, 0, 9},
      {bytes({0xFE, 1, 2, 3, 4, 5, 6, 7, 8}), 0, 0, 9},
      {bytes({0xFF}), 0, 0, 9},
      {bytes({0x00, 0xFC, 0x00, 0x01}), 1, 256, 3},
  };
  for (const Case& c : cases) {
    const auto [value, size] = Conn::li(c.payload, c.offset);
    EXPECT_EQ(value, c.value) << c.payload.toHex().constData();
    EXPECT_EQ(size, c.size) << c.payload.toHex().constData();
  }
}

// 0xFE is also the prefix of an eight-byte length, so a row starting with it takes at least 1 + 8
// = 9 bytes. Length is therefore what separates the two, with 8 bytes the longest EOF.
TEST(MySQLEof, OnlyShortPacketsStartingWithFEAreEof) {
  EXPECT_TRUE(Conn::isEOF(pk::eof()));
  EXPECT_TRUE(Conn::isEOF(bytes({0xFE})));
  EXPECT_TRUE(Conn::isEOF(bytes({0xFE, 0, 0, 0, 0, 0, 0, 0})));
  EXPECT_FALSE(Conn::isEOF(bytes({0xFE, 0, 0, 0, 0, 0, 0, 0, 0})));  // 9 bytes: a row
  EXPECT_FALSE(Conn::isEOF({}));
  EXPECT_FALSE(Conn::isEOF(bytes({0x00})));
}

// The four leading zeros in the hand-made packets are four empty strings to step over before the
// name. A name that runs past the end is dropped whole, unlike a row value, which textRow cuts and
// keeps.
TEST(MySQLColumnName, IsTheFifthStringOrEmptyWhenUnreadable) {
  EXPECT_EQ(Conn::colName(pk::columnDefinition("IPAddress")), "IPAddress");
  EXPECT_EQ(Conn::colName({}), "");
  EXPECT_EQ(Conn::colName(bytes({0, 0, 0, 0, 5, 'a', 'b'})), "");  // name runs past the end
  EXPECT_EQ(Conn::colName(bytes({0, 0, 0, 0, 2, 'a', 'b'})), "ab");
  EXPECT_EQ(Conn::colName(bytes({0, 0, 0, 0, 2, 0xC3, 0x28})), "");  // not UTF-8
  EXPECT_EQ(Conn::colName(bytes({0, 0, 0, 0, 2, 0xC3, 0xA9})), QString::fromUtf8("\xC3\xA9"));
}

// The name "a" stands twice in the columns so that one row can show both replacement and a NULL
// that replaces nothing. In the 0xFF case the prefix sits at offset 2 and counts as 9 bytes, so
// the value would start at 11 in a 3-byte payload and the row ends there.
TEST(MySQLTextRow, NullsDuplicatesCutValuesAndShortRows) {
  const std::vector<QString> cols = {"a", "b", "a"};
  // Later column replaces an earlier one of the same name.
  EXPECT_EQ(Conn::textRow(pk::textRow({QByteArray("1"), QByteArray("2"), QByteArray("3")}), cols),
            (MySQLRow{{"a", "3"}, {"b", "2"}}));
  // A later NULL leaves the earlier value; an empty string is an entry.
  EXPECT_EQ(Conn::textRow(pk::textRow({QByteArray("1"), QByteArray(""), std::nullopt}), cols),
            (MySQLRow{{"a", "1"}, {"b", ""}}));
  // Fewer values than columns; extra values ignored.
  EXPECT_EQ(Conn::textRow(pk::textRow({QByteArray("1")}), cols), (MySQLRow{{"a", "1"}}));
  EXPECT_EQ(Conn::textRow(pk::textRow({QByteArray("x"), QByteArray("y")}), {"only"}), (MySQLRow{{"only", "x"}}));
  // A value longer than the payload is cut at its end.
  EXPECT_EQ(Conn::textRow(bytes({5, 'a', 'b'}), {"c"}), (MySQLRow{{"c", "ab"}}));
  // A 0xFF prefix near the end puts the start past the payload: no entry, row ends.
  EXPECT_EQ(Conn::textRow(bytes({1, 'z', 0xFF}), {"c", "d", "e"}), (MySQLRow{{"c", "z"}}));
  // Invalid UTF-8 is stored as the empty text.
  EXPECT_EQ(Conn::textRow(bytes({1, 0xFF}), {"c"}), (MySQLRow{{"c", ""}}));
  EXPECT_TRUE(Conn::textRow(pk::textRow({QByteArray("1")}), {}).isEmpty());
  EXPECT_TRUE(Conn::textRow({}, cols).isEmpty());
}

TEST(MySQLTextRow, ReadsLongValuesWithTwoAndThreeBytePrefixes) {
  const QByteArray medium(300, 'm');
  const QByteArray large(70000, 'L');
  const QByteArray payload = pk::lengthEncodedString(medium) + pk::lengthEncodedString(large);
  // Makes sure the builder chose the two prefixes under test. The first string takes 3 prefix
  // bytes and 300 of data, which puts the second prefix at 303; 70000 does not fit in two bytes,
  // so it needs the three-byte form.
  ASSERT_EQ(static_cast<unsigned char>(payload[0]), 0xFC);
  ASSERT_EQ(static_cast<unsigned char>(payload[303]), 0xFD);
  const MySQLRow row = Conn::textRow(payload, {"m", "l"});
  EXPECT_EQ(row.value("m").size(), 300);
  EXPECT_EQ(row.value("l").size(), 70000);
}

TEST(MySQLGreeting, WellFormedGreetingGivesSeedFlagsAndPlugin) {
  // Both 16-bit halves of the flags are non-zero and differ, so a half that is lost or swapped
  // changes the result.
  const MySQLGreeting g = Conn::parseGreeting(pk::greeting(0x81FFF7FF, kSeed, "caching_sha2_password"));
  EXPECT_EQ(g.seed, kSeed);
  EXPECT_EQ(g.caps, 0x81FFF7FFu);
  EXPECT_EQ(g.plugin, "caching_sha2_password");
}

TEST(MySQLGreeting, ShortGreetingsGivePartialResults) {
  const QByteArray full = pk::greeting(pk::kServerCapsTls, kSeed, "mysql_native_password");
  // P is the offset just after the NUL that ends the server version. The search starts at 1 to
  // step over the protocol byte.
  const qsizetype p = full.indexOf('\0', 1) + 1;
  struct Case {
    qsizetype length;
    qsizetype seedSize;
    std::uint32_t caps;
  };
  // Offsets from P: 4 bytes of thread id, then 8 of seed, so 11 bytes give no seed and 12 give
  // eight. The low half of the flags is complete at 15 and the high half at 20. The rest of the
  // seed starts at 31 and, unlike the first part, is taken byte by byte: 32 gives 9 and 42 gives
  // 19.
  const std::vector<Case> cases = {
      {p + 11, 0, 0},
      {p + 12, 8, 0},
      {p + 14, 8, 0},
      {p + 15, 8, pk::kServerCapsTls & 0xFFFF},
      {p + 20, 8, pk::kServerCapsTls},
      {p + 31, 8, pk::kServerCapsTls},
      {p + 32, 9, pk::kServerCapsTls},
      {p + 42, 19, pk::kServerCapsTls},
  };
  for (const Case& c : cases) {
    const MySQLGreeting g = Conn::parseGreeting(full.left(c.length));
    EXPECT_EQ(g.seed.size(), c.seedSize) << "length P+" << c.length - p;
    EXPECT_EQ(g.caps, c.caps) << "length P+" << c.length - p;
    EXPECT_TRUE(g.plugin.isEmpty());
  }
  // Ending exactly at P+43: the whole seed, no plugin name.
  const MySQLGreeting exact = Conn::parseGreeting(full.left(p + 43));
  EXPECT_EQ(exact.seed, kSeed);
  EXPECT_TRUE(exact.plugin.isEmpty());
  // An error packet in place of the greeting and a packet without any NUL.
  EXPECT_TRUE(Conn::parseGreeting(pk::err()).seed.size() < 20);
  EXPECT_TRUE(Conn::parseGreeting(QByteArray(60, 'x')).seed.isEmpty());
  EXPECT_TRUE(Conn::parseGreeting({}).seed.isEmpty());
}

// The digests are written out instead of computed, so a change in the hashing cannot alter both
// sides at once. The native result is 20 bytes long, the SHA-256 one 32.
TEST(MySQLScramble, MatchesThePublishedAlgorithms) {
  EXPECT_EQ(Conn::scramble("secret", kSeed, "mysql_native_password").toHex(),
            "b3a9479d408e6fcd6ea8613849b7e83a550c1eae");
  // An empty plugin name selects the native method.
  EXPECT_EQ(Conn::scramble("secret", kSeed, "").toHex(), "b3a9479d408e6fcd6ea8613849b7e83a550c1eae");
  EXPECT_EQ(Conn::scramble("secret", kSeed, "caching_sha2_password").toHex(),
            "746ebe205d56a0707acb3e796e834e0dd7b1d61743b26bd5202c7a623230c7c9");
  // A 21-byte seed (switch data with its trailing NUL) scrambles like its first 20 bytes.
  EXPECT_EQ(Conn::scramble("secret", kSeed + '\0', "mysql_native_password"),
            Conn::scramble("secret", kSeed, "mysql_native_password"));
  EXPECT_EQ(Conn::scramble("secret", kSeed + '\0', "caching_sha2_password"),
            Conn::scramble("secret", kSeed, "caching_sha2_password"));
  // Without a password or without a seed the result is empty, not a hash of nothing.
  EXPECT_TRUE(Conn::scramble("", kSeed, "mysql_native_password").isEmpty());
  EXPECT_TRUE(Conn::scramble("secret", {}, "caching_sha2_password").isEmpty());
}

TEST(MySQLHandshake, RequestAndResponseLayout) {
  // 4 bytes of flags, 4 of maximum packet size, 1 of character set and 23 zeros (46 hex digits)
  // make the 32-byte head that the full response also starts with.
  EXPECT_EQ(Conn::tlsRequest().toHex().toStdString(), "09aa08000000000121" + std::string(46, '0'));
  const Conn conn("127.0.0.1", 6446, "dbuser", "secret", "qv_masterschema2024");
  const QByteArray response = conn.buildHandshake(Conn::kClientFlagsPlain, kSeed, "mysql_native_password");
  // Flags are little-endian: 0x0008A209 here against 0x0008AA09 in the TLS request, which differ
  // only in the TLS bit 0x0800.
  QByteArray expected = QByteArray::fromHex("09a2080000000001" "21") + QByteArray(23, '\0');
  expected += QByteArray("dbuser") + '\0';
  // The byte before the auth data is its length. The data comes from nativePassword itself, so
  // this case pins the layout and leaves the digest to the scramble test.
  expected += char(20) + Conn::nativePassword("secret", kSeed);
  expected += QByteArray("qv_masterschema2024") + '\0';
  expected += QByteArray("mysql_native_password") + '\0';
  EXPECT_EQ(response.toHex().toStdString(), expected.toHex().toStdString());

  // Empty password: a zero length byte and no auth data; no plugin: a lone NUL.
  const Conn empty("127.0.0.1", 6446, "u", "", "d");
  const QByteArray noAuth = empty.buildHandshake(Conn::kClientFlagsTls, kSeed, "");
  // Skips the 32-byte head. The size 6 is passed because the literal holds NULs and would
  // otherwise end after "u". In order: the user and its NUL, the zero auth length, the database
  // and its NUL, the empty plugin's NUL.
  EXPECT_EQ(noAuth.mid(32).toHex().toStdString(), QByteArray("u\0\0d\0\0", 6).toHex().toStdString());
  EXPECT_EQ(noAuth.left(4).toHex(), "09aa0800");
}

TEST(MySQLAuthSwitch, PluginAndSeedFromTheSwitchRequest) {
  const QByteArray withNul = pk::authSwitch("mysql_native_password", kSeed + '\0');
  EXPECT_EQ(Conn::switchPlugin(withNul), "mysql_native_password");
  // The trailing NUL is kept, giving 21 bytes; scramble has to cope with it, as tested above.
  EXPECT_EQ(Conn::switchSeed(withNul).size(), 21);
  // A longer seed is cut to 32 bytes.
  EXPECT_EQ(Conn::switchSeed(pk::authSwitch("p", QByteArray(40, 'x'))).size(), 32);
  EXPECT_TRUE(Conn::switchSeed(pk::authSwitch("p", {})).isEmpty());
  // With no NUL the plugin name runs to the end of the packet and nothing is left for a seed. The
  // literal works because "p" is not a hex digit; a name starting with a to f would be swallowed
  // by the \xFE escape.
  EXPECT_TRUE(Conn::switchSeed(QByteArray("\xFEplugin-without-nul")).isEmpty());
  EXPECT_EQ(Conn::switchPlugin(QByteArray("\xFEplugin-without-nul")), "plugin-without-nul");
  EXPECT_EQ(Conn::switchPlugin(QByteArray("\xFE")), "");
}

}  // namespace
