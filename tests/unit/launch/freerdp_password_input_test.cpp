/*
 * Checks the two functions that decide how a password reaches a client which takes it as one line
 * of input. payload encodes the text as UTF-8 and ends it with a line feed, with no trimming,
 * quoting or escaping. fitsTheClient is the check beforehand, turning down text that would be cut,
 * split or altered on the way.
 */
#include "session/client/FreeRDPPasswordInput.h"

#include <gtest/gtest.h>

namespace {

using FreeRDPPasswordInput::fitsTheClient;
using FreeRDPPasswordInput::payload;

TEST(PasswordInputTest, PayloadIsTheUtf8PasswordEndedByOneLineFeed) {
  struct Case {
    QString password;
    QByteArray expected;
  };
  // Blanks at both ends, a leading dash and shell characters must come out byte for byte, since
  // they belong to the password.
  const Case cases[] = {
      {QStringLiteral("Sup3r-S3cret!"), "Sup3r-S3cret!\n"},
      {QStringLiteral("  spaced  out "), "  spaced  out \n"},
      {QStringLiteral("-dash"), "-dash\n"},
      {QStringLiteral("/p:slash"), "/p:slash\n"},
      {QStringLiteral("it's \"q\" `x` $(y) \\"), "it's \"q\" `x` $(y) \\\n"},
      {QStringLiteral("Pässwörd-日本"), "P\xc3\xa4ssw\xc3\xb6rd-\xe6\x97\xa5\xe6\x9c\xac\n"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(fitsTheClient(c.password)) << c.expected.constData();
    EXPECT_EQ(payload(c.password), c.expected);
  }
}

TEST(PasswordInputTest, PasswordsTheLineReadCannotTakeWholeAreUnfit) {
  struct Case {
    const char* what;
    QString password;
    bool fits;
  };
  // The limit is 511 bytes of UTF-8: 255 letters of two bytes plus one of a single byte make 511
  // and fit, while 256 such letters make 512 and do not.
  const Case cases[] = {
      {"line feed", QStringLiteral("one\ntwo"), false},
      {"trailing line feed", QStringLiteral("secret\n"), false},
      {"carriage return", QStringLiteral("one\rtwo"), false},
      {"NUL", QStringLiteral("one") + QChar(u'\0') + QStringLiteral("two"), false},
      {"lone surrogate", QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b"), false},
      {"tab is kept by the client", QStringLiteral("one\ttwo"), true},
      {"511 ASCII bytes", QString(511, u'x'), true},
      {"512 ASCII bytes", QString(512, u'x'), false},
      // Length counts UTF-8 bytes, not characters: two bytes each.
      {"255 two-byte letters and one byte", QString(255, QChar(0x00e9)) + u'x', true},
      {"256 two-byte letters", QString(256, QChar(0x00e9)), false},
  };
  for (const Case& c : cases) EXPECT_EQ(fitsTheClient(c.password), c.fits) << c.what;
}

}  // namespace
