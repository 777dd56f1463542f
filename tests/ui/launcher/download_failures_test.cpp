// How the disk-image download fails: a server that stops sending ends in a
// time-out that says so, and a folder in the way is reported, never removed.
#include "platform/files/Folders.h"
#include "platform/settings/Deployment.h"
#include "platform/time/Timeouts.h"
#include "support/DownloadServer.h"
#include "support/launcher/LauncherHarness.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testsupport::LauncherHarness;

// The real server in the folder test must serve this exact path, so that the transfer itself
// succeeds and only saving can fail.
const QString kImagePath = QStringLiteral("/XQuartz/XQuartz/releases/latest/download/XQuartz.dmg");

// Accepts connections and never answers: the TLS handshake, and with it the
// transfer, stalls.
class StallingServer {
 public:
  StallingServer() {
    // Port 0 takes any free port, which host() then reports, so tests running side by side do not
    // collide.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) held_.push_back(socket);
    });
  }
  QString host() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
  std::size_t connections() const { return held_.size(); }

 private:
  QTcpServer server_;
  // The sockets stay open for the life of the server. Closing one would give the client a
  // disconnect, which is a different failure from silence. The size also tells how many
  // connections were made.
  std::vector<QTcpSocket*> held_;  // children of the server
};

// Each test starts its own server and calls useHost before outcome, as the fixture chooses no host
// by itself.
class DownloadFailures : public ::testing::Test {
 protected:
  void useHost(const QString& host) {
    platform::Deployment deployment = platform::Deployment::current();
    deployment.diskImageDownloadHost = host;
    platform::Deployment::setCurrentForTests(deployment);
  }
  QString destination() const { return platform::Folders::downloads() + QStringLiteral("/XQuartz.dmg"); }
  // Launch, "Download", and the alert the download ends with.
  testsupport::RecordingAlertPresenter::Alert outcome() {
    launcher.find<QPushButton>(QStringLiteral("launchButton"))->click();
    // Expects a fresh launcher: the question must be the first alert and the outcome the second,
    // so this can run only once per test.
    EXPECT_EQ(launcher.alerts.count(), 1u);
    launcher.alerts.answer(0);
    EXPECT_TRUE(launcher.alerts.waitFor(2, 60s));
    return launcher.alerts.last();
  }

  LauncherHarness launcher;
};

TEST_F(DownloadFailures, AServerThatStopsSendingEndsInATimeOut) {
  // Set before the download starts. The one second also appears in the expected text below, so the
  // two change together.
  platform::Timeouts::overrideForTests("download.request", 1s);
  StallingServer server;
  useHost(server.host());

  const auto alert = outcome();
  EXPECT_EQ(alert.title, QStringLiteral("Download Failed"));
  EXPECT_EQ(alert.text, QStringLiteral("The download timed out: the server sent nothing for 1 seconds."));
  // Aborting a Qt network reply yields an error text about a canceled operation, which would hide
  // the real reason from the user.
  EXPECT_FALSE(alert.text.contains(QStringLiteral("canceled"), Qt::CaseInsensitive));
  // Exactly one connection shows that the client really reached the server, and that a time-out is
  // not followed by another attempt.
  EXPECT_EQ(server.connections(), 1u);
  EXPECT_FALSE(QFile::exists(destination()));
  EXPECT_TRUE(launcher.opened.empty());
}

TEST_F(DownloadFailures, AFolderAtTheDestinationIsNamedAndLeftAsItIs) {
  testsupport::DownloadServer server;
  ASSERT_TRUE(server.isRunning()) << server.failure().toStdString();
  serverlist::trustInThisProcess(server.caFile());
  server.serve(kImagePath, "a disk image");
  useHost(server.host());
  // Putting a file below the destination path turns the image's own name into a folder with
  // content, which a file cannot replace.
  const QString inside = destination() + QStringLiteral("/notes.txt");
  testsupport::writeFile(inside, "the user's own file");

  const auto alert = outcome();
  EXPECT_EQ(alert.title, QStringLiteral("Download Failed"));
  EXPECT_TRUE(alert.text.contains(QStringLiteral("“XQuartz.dmg”"))) << alert.text.toStdString();
  EXPECT_TRUE(alert.text.contains(QDir::toNativeSeparators(platform::Folders::downloads()))) << alert.text.toStdString();
  QFile kept(inside);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << "the folder and its file are untouched";
  EXPECT_EQ(kept.readAll(), QByteArray("the user's own file"));
  // Both listings include hidden entries, so a temporary file is caught whether it was left inside
  // the folder or beside it.
  EXPECT_EQ(QDir(destination()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({QStringLiteral("notes.txt")}));
  EXPECT_EQ(QDir(platform::Folders::downloads()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({QStringLiteral("XQuartz.dmg")}))
      << "no temporary file is left";
  EXPECT_TRUE(launcher.opened.empty());
}

}  // namespace
