/*
 * Checks that decoding is all or nothing: one invalid byte anywhere gives no text at all, not a
 * text with replacement characters. A byte-order mark at the start is dropped unless the caller
 * asks to keep it.
 */
#include "platform/text/Utf8.h"

#include <gtest/gtest.h>

namespace {

using platform::InitialBom;

TEST(Utf8Test, DecodesOnlyBytesThatAreValidThroughout) {
  struct Case {
    const char* name;
    QByteArray bytes;
    std::optional<QString> expected;
  };
  // Empty input is valid and gives an empty text, which differs from no result. The stray-byte
  // literal is split in two because "\x80b" would be read as a single hex escape.
  const Case cases[] = {
      {"empty", QByteArray(), QString()},
      {"ascii", QByteArray("abc"), QStringLiteral("abc")},
      {"ascii with a NUL inside", QByteArray("a\0b", 3), QString::fromLatin1("a\0b", 3)},
      {"long ascii run, then a stray byte", QByteArray(64, 'a') + "\xFF", std::nullopt},
      {"ascii, then a two-byte character", QByteArray("name \xC3\xA9"), QStringLiteral("name é")},
      {"two-byte and three-byte", QByteArray("\xC3\xA9\xE2\x80\x94"), QStringLiteral("é—")},
      {"stray continuation byte", QByteArray("a\x80" "b"), std::nullopt},
      {"sequence cut off at the end", QByteArray("ok\xE2\x80"), std::nullopt},
      {"overlong form", QByteArray("\xC0\xAF"), std::nullopt},
      {"encoded surrogate", QByteArray("\xED\xA0\x80"), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::decodeUtf8(c.bytes), c.expected) << c.name;
}

TEST(Utf8Test, InitialByteOrderMarkIsDroppedOrKeptAsAsked) {
  const QByteArray withBom("\xEF\xBB\xBFx");
  EXPECT_EQ(platform::decodeUtf8(withBom), QStringLiteral("x"));
  EXPECT_EQ(platform::decodeUtf8(withBom, InitialBom::keep), QString(QChar(0xFEFF)) + u'x');
}

}  // namespace
