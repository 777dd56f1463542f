/*
 * Pins the argument lists handed to the FreeRDP client. firstAttempt builds the initial list from
 * SessionInputs, and serverOption writes the address and port. The two retry variants each take a
 * finished list and return a changed one, so they can be chained. Whole lists are compared, so
 * order and count matter as well as content.
 */
#include "session/client/FreeRDPArguments.h"

#include <gtest/gtest.h>

namespace {

using FreeRDPArguments::SessionInputs;

SessionInputs inputs(const QString& address, bool sound) {
  SessionInputs in;
  in.address = address;
  in.port = 4300;
  // The blank in the name shows that it stays within a single argument and gets no quotes.
  in.username = QStringLiteral("alice smith");
  in.resolution = QStringLiteral("1920x1080");
  in.enableSound = sound;
  return in;
}

TEST(FirstAttemptTest, SixArgumentsWithoutSoundAndSevenWithIt) {
  const QStringList quiet = FreeRDPArguments::firstAttempt(inputs(QStringLiteral("10.0.0.5"), false));
  // The password's place holds the option that makes the client read it from
  // its standard input; no argument carries the password.
  const QStringList expected{QStringLiteral("/v:10.0.0.5:4300"),     QStringLiteral("/u:alice smith"),
                             QStringLiteral("/from-stdin:force"),    QStringLiteral("/size:1920x1080"),
                             QStringLiteral("+clipboard"),           QStringLiteral("/title:Osku")};
  EXPECT_EQ(quiet, expected);
  // Sound only adds one argument at the end; the other six keep their places.
  EXPECT_EQ(FreeRDPArguments::firstAttempt(inputs(QStringLiteral("10.0.0.5"), true)),
            expected + QStringList{QStringLiteral("/sound")});
}

TEST(ServerOptionTest, AddressIsWrittenExactlyAsGiven) {
  struct Case {
    QString address;
    qint64 port;
    QString expected;
  };
  // Nothing is trimmed, and an IPv6 address gets no brackets: "::1" with port 4300 is simply "/v:"
  // followed by "::1" and ":4300".
  const Case cases[] = {
      {QStringLiteral("192.168.1.100"), 4300, QStringLiteral("/v:192.168.1.100:4300")},
      {QStringLiteral(" 10.0.0.1 "), 4300, QStringLiteral("/v: 10.0.0.1 :4300")},
      {QStringLiteral("rdp.example.com"), 3389, QStringLiteral("/v:rdp.example.com:3389")},
      {QStringLiteral("::1"), 4300, QStringLiteral("/v:::1:4300")},
      {QStringLiteral("fe80::1:2"), 4300, QStringLiteral("/v:fe80::1:2:4300")},
  };
  for (const Case& c : cases) EXPECT_EQ(FreeRDPArguments::serverOption(c.address, c.port), c.expected);
}

TEST(RetryVariantTest, VariantsDropTheirOptionInAnyCaseAndAppendTheReplacement) {
  // Two certificate options in different case are included, so a removal that stops at the first
  // match or minds the case would fail.
  const QStringList first{QStringLiteral("/v:h:1"), QStringLiteral("/CERT:ignore"), QStringLiteral("/u:x"),
                          QStringLiteral("/sec:nla"), QStringLiteral("/cert:deny"), QStringLiteral("/sound")};
  // Six options go in, both certificate options go out and one is appended, which leaves five.
  EXPECT_EQ(FreeRDPArguments::certificateVariant(first),
            (QStringList{QStringLiteral("/v:h:1"), QStringLiteral("/u:x"), QStringLiteral("/sec:nla"),
                         QStringLiteral("/sound"), QStringLiteral("/cert:tofu")}));
  EXPECT_EQ(FreeRDPArguments::tlsVariant(first),
            (QStringList{QStringLiteral("/v:h:1"), QStringLiteral("/CERT:ignore"), QStringLiteral("/u:x"),
                         QStringLiteral("/cert:deny"), QStringLiteral("/sound"), QStringLiteral("/sec:tls")}));
  // Both retries in a row give each option once, in the order the retries ran.
  EXPECT_EQ(FreeRDPArguments::tlsVariant(FreeRDPArguments::certificateVariant({QStringLiteral("/v:h:1")})),
            (QStringList{QStringLiteral("/v:h:1"), QStringLiteral("/cert:tofu"), QStringLiteral("/sec:tls")}));
}

}  // namespace
