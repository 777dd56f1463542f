// Every service of the demo's deployment answers the way Osku sees it: a
// probe runs in Osku's place, with Osku's environment, and uses Osku's own
// clients (directory database, metadata API, location lookups, downloads,
// three real remote desktop sessions through the bundled runtime, whose
// command lines another local user reads throughout). Afterwards
// nothing the demo or the session started is left.
#include "demo/DemoServers.h"
#include "support/demo/DemoProcess.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(DemoServicesTest, EveryServiceAnswersThroughOskusOwnClientsAndNothingIsLeftAfterwards) {
  testsupport::DemoResourceLocks locks;
  const QTemporaryDir pictures;
  const QString screenshot = pictures.filePath(QStringLiteral("window.png"));
  // Without a display and without --signed-out the demo leaves the demo user remembered.
  testsupport::DemoProcess demo({QStringLiteral("--screenshot"), screenshot,
                                 QStringLiteral("--osku"), QStringLiteral(OSKU_TEST_BINARY_DIR "/tests/osku_demo_probe")});
  ASSERT_TRUE(demo.started());
  ASSERT_TRUE(demo.waitForExit(420s)) << demo.output().toStdString();
  const std::string output = demo.output().toStdString();
  EXPECT_EQ(demo.exitCode(), 0) << output;

  QString second;
  for (const auto& server : demo::kSecondSchemaServers) second += (second.isEmpty() ? "" : ", ") + demo::displayName(server);
  for (const QString& line : {
           QStringLiteral("osku: probe: database list for the demo customer: ok (%1)").arg(second),
           QStringLiteral("osku: probe: directory, address echo and geolocation: ok (Nearest server: %1)")
               .arg(demo::displayName(demo::kSecondSchemaServers.front())),
           QStringLiteral("osku: probe: metadata API: ok (5 servers)"),
           QStringLiteral("osku: probe: remembered sign-in: ok (demo)"),
           QStringLiteral("osku: probe: news from the metadata API: ok (Welcome to the Osku demo, Support, New "
                          "servers in the Nordics)"),
       }) {
    EXPECT_TRUE(demo.lines().contains(line)) << line.toStdString() << "\n" << output;
  }
  for (const char* check : {"database list for anyone else", "support page", "disk image",
                            "another user reads every command line", "password in no command line"}) {
    EXPECT_FALSE(demo.lines().filter(QStringLiteral("osku: probe: %1: ok").arg(QLatin1String(check))).isEmpty())
        << check << "\n" << output;
  }
  // Three Launches in a row each come up and end, while nobody (another
  // local user) reads every command line and never finds the password.
  for (const char* check : {"remote desktop session", "session ended"}) {
    EXPECT_EQ(demo.lines().filter(QStringLiteral("osku: probe: %1: ok").arg(QLatin1String(check))).size(), 3)
        << check << "\n" << output;
  }
  // The probe's manager reports the loaded list as Osku does, so the demo takes its picture.
  EXPECT_TRUE(demo.lines().contains(QStringLiteral("demo: screenshot of the main window with the server list: ") +
                                    screenshot))
      << output;
  EXPECT_TRUE(QFileInfo(screenshot).size() > 0);
  EXPECT_EQ(demo.leftoverProcesses().join(u'|').toStdString(), "");
  EXPECT_EQ(demo.leftoverFiles().join(u'|').toStdString(), "");
  EXPECT_EQ(testsupport::portsAnswering({6446, 8443, 4300}), QList<quint16>{});
}

}  // namespace
