// An address holding a control character would reach the client cut short at
// a NUL (dropping the port that follows) or split at a line break: the launch
// refuses it with the invalid-address alert, whether it came from the
// directory or was typed, and starts nothing.
#include "support/ServerListFixture.h"  // readable QString values in failure messages
#include "support/launch/SessionHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testsupport::SessionHarness;

const QString kInvalidAddressMessage = QStringLiteral(
    "Please enter a valid IPv4 address, IPv6 address, or hostname (e.g. 192.0.2.10 or rdp.example.test).");

TEST(LaunchDirectoryAddressTest, AddressesWithControlCharactersAreRefusedNeverCut) {
  struct Case {
    const char* name;
    ServerEntry selected;
    QString customIP;
  };
  const QString nul = QStringLiteral("10.0.0.1") + QChar(u'\0') + QStringLiteral(":9999");
  const Case cases[] = {
      {"directory address with a NUL", ServerEntry{"Oslo", nul, 4300, 0, 0}, {}},
      {"directory address with a line break", ServerEntry{"Oslo", "10.0.0.1\n/v:evil.test", 4300, 0, 0}, {}},
      {"directory address with a carriage return", ServerEntry{"Oslo", "10.0.0.1\r", 4300, 0, 0}, {}},
      {"directory address with a line separator", ServerEntry{"Oslo", QStringLiteral("10.0.0.1\u2028"), 4300, 0, 0}, {}},
      {"typed address with a trailing line break", ServerEntry::custom(), "10.0.0.1\n"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    SessionHarness harness;
    RDPManager& manager = harness.manager();
    harness.fillValidInputs();
    manager.selectedServer = item.selected;
    if (!item.customIP.isEmpty()) manager.customIP = item.customIP;

    manager.launch();

    EXPECT_TRUE(manager.showAlert());
    EXPECT_EQ(manager.alertTitle(), "Invalid Server Address");
    EXPECT_EQ(manager.alertMessage(), kInvalidAddressMessage);
    EXPECT_FALSE(manager.isConnecting());
    testsupport::pumpEvents(300ms);
    EXPECT_EQ(harness.runtime.attempts(), 0);
  }
}

TEST(LaunchDirectoryAddressTest, PlainDirectoryAddressesStillLaunch) {
  SessionHarness harness;
  RDPManager& manager = harness.manager();
  harness.fillValidInputs();
  manager.selectedServer = ServerEntry{"Oslo", "10.0.0.1", 4300, 0, 0};
  manager.launch();
  EXPECT_FALSE(manager.showAlert()) << manager.alertMessage().toStdString();
  EXPECT_TRUE(manager.isConnecting());
}

}  // namespace
