/*
 * Runs tables of addresses through RDPManager::isValidServerAddress, one table each for IPv4, IPv6
 * and host names, all sharing a single parameterised test body. A separate test covers the length
 * limit of a host name's first label.
 */
#include "session/manager/RDPManager.h"

#include <gtest/gtest.h>

namespace {

struct AddressCase {
  const char* address;
  bool valid;
};

class ServerAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddressTest, Accepts) {
  const AddressCase& c = GetParam();
  // The literals are decoded as UTF-8, so the two bytes c3 a9 in the last host name reach the
  // check as one accented letter. The quotes in the failure message make surrounding blanks
  // visible.
  EXPECT_EQ(RDPManager::isValidServerAddress(QString::fromUtf8(c.address)), c.valid) << '"' << c.address << '"';
}

// Blanks and line feeds around an address are tolerated, but one inside it is not. Leading zeros
// pass as long as a part has at most three digits: 010 is accepted, 1234 is refused.
INSTANTIATE_TEST_SUITE_P(
    IPv4, ServerAddressTest,
    ::testing::Values(AddressCase{"192.168.1.100", true}, AddressCase{"0.0.0.0", true},
                      AddressCase{"255.255.255.255", true}, AddressCase{"010.001.000.009", true},
                      AddressCase{"  10.0.0.1 \n", true}, AddressCase{"256.1.1.1", false},
                      AddressCase{"1.2.3.999", false}, AddressCase{"1.2.3", false}, AddressCase{"1.2.3.4.5", false},
                      AddressCase{"1..2.3", false}, AddressCase{"1.2.3.4\n5", false},
                      AddressCase{"1234.1.1.1", false}, AddressCase{"", false}, AddressCase{"   ", false}));

INSTANTIATE_TEST_SUITE_P(
    IPv6, ServerAddressTest,
    ::testing::Values(AddressCase{"::1", true}, AddressCase{"::", true}, AddressCase{"fe80::1", true},
                      AddressCase{"2001:db8:85a3:0:0:8a2e:370:7334", true}, AddressCase{"FE80::ABCD", true},
                      AddressCase{" ::1 ", true}, AddressCase{"1:2", false}, AddressCase{"12345::1", false},
                      AddressCase{"fe80::g", false}, AddressCase{"[::1]", false},
                      AddressCase{"1:2:3:4:5:6:7:8:9", false}));

// The first label may hold digits and inner hyphens, as in rdp-01, whereas a digit or hyphen in a
// later label is refused. At least one dot is needed, and a one-letter ending such as host.c is
// too short.
INSTANTIATE_TEST_SUITE_P(
    HostNames, ServerAddressTest,
    ::testing::Values(AddressCase{"server.example.com", true}, AddressCase{"rdp-01.example.org", true},
                      AddressCase{"a.bc", true}, AddressCase{"9host.example", true},
                      AddressCase{"localhost", false}, AddressCase{"host.c", false},
                      AddressCase{"host.example-1.com", false}, AddressCase{"host.ex4mple.com", false},
                      AddressCase{"-host.example.com", false}, AddressCase{"host-.example.com", false},
                      AddressCase{"host.example.com.", false}, AddressCase{"host name.example.com", false},
                      AddressCase{"host.example.com;rm -rf ~", false}, AddressCase{"host.example.com\nx", false},
                      AddressCase{"h\xc3\xa9llo.example.com", false}));

TEST(ServerAddressLengthTest, FirstLabelMayHaveAtMostSixtyThreeCharacters) {
  EXPECT_TRUE(RDPManager::isValidServerAddress(QString(63, u'a') + QStringLiteral(".example.com")));
  EXPECT_FALSE(RDPManager::isValidServerAddress(QString(64, u'a') + QStringLiteral(".example.com")));
}

}  // namespace
