// The demo refuses to start when one of its ports is taken, says which in
// one line, and leaves nothing behind.
#include "support/demo/DemoProcess.h"

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// name becomes the last part of the test's name, and address is where the test itself listens
// before the demo starts.
struct HeldPort {
  const char* name;
  quint16 port;
  QHostAddress::SpecialAddress address;
};

class DemoPortsTest : public ::testing::TestWithParam<HeldPort> {
 protected:
  static void SetUpTestSuite() { locks = std::make_unique<testsupport::DemoResourceLocks>(); }
  static void TearDownTestSuite() { locks.reset(); }
  static inline std::unique_ptr<testsupport::DemoResourceLocks> locks;
};

TEST_P(DemoPortsTest, APortInUseIsNamedInOneLineAndNothingIsLeftBehind) {
  const HeldPort held = GetParam();
  // Stays open for the demo's whole run, so the port is taken whenever the demo looks.
  QTcpServer holder;  // another program's listener on the port
  ASSERT_TRUE(holder.listen(QHostAddress(held.address), held.port)) << holder.errorString().toStdString();

  testsupport::DemoProcess demo({QStringLiteral("--signed-out")});
  ASSERT_TRUE(demo.started());
  ASSERT_TRUE(demo.waitForExit(120s)) << demo.output().toStdString();

  EXPECT_EQ(demo.exitCode(), 1);
  const QString expected =
      QStringLiteral("demo: port %1 on 127.0.0.1 is already in use; stop what listens there and run the demo again")
          .arg(held.port);
  // Joining the matches makes a second report fail too, as the text would then hold two lines with
  // a bar between.
  EXPECT_EQ(demo.lines().filter(QStringLiteral("already in use")).join(u'|').toStdString(), expected.toStdString())
      << demo.output().toStdString();
  // The leading space matters: without it "already" in the refusal itself would match.
  EXPECT_TRUE(demo.lines().filter(QStringLiteral(" ready")).isEmpty()) << demo.output().toStdString();
  EXPECT_EQ(demo.leftoverProcesses().join(u'|').toStdString(), "");
  EXPECT_EQ(demo.leftoverFiles().join(u'|').toStdString(), "");
  // Closed first, or the test's own listener could answer on the port checked next.
  holder.close();
  EXPECT_EQ(testsupport::portsAnswering({6446, 8443, 4300}), QList<quint16>{});
}

// The names must be unique and are best kept to letters and digits, as googletest builds the test
// names from them.
INSTANTIATE_TEST_SUITE_P(Ports, DemoPortsTest,
                         ::testing::Values(HeldPort{"Database", 6446, QHostAddress::LocalHost},
                                           HeldPort{"WebServices", 8443, QHostAddress::LocalHost},
                                           HeldPort{"RemoteDesktopOnEveryAddress", 4300, QHostAddress::AnyIPv4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
