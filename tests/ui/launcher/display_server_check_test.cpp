// Launch's check for the display server application, and the download of its
// disk image from a real HTTPS host on loopback when it is missing.
#include "platform/files/Folders.h"
#include "platform/settings/Deployment.h"
#include "platform/system/HostFacts.h"
#include "support/DownloadServer.h"
#include "support/launcher/LauncherHarness.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QPushButton>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using testsupport::LauncherHarness;

// The path the test server answers on. It has to equal the path the download appends to the
// deployment's host, or every successful case would end as not found.
const QString kImagePath = QStringLiteral("/XQuartz/XQuartz/releases/latest/download/XQuartz.dmg");
const QString kQuestionText = QStringLiteral("XQuartz is not installed.\n\nWould you like to download it now?");
const QString kCompleteText = QStringLiteral("XQuartz has been downloaded.\n\nThe installer will now open.");
// Positions in the question's button list, which the cancel test below pins as Download, then
// Cancel. A change in that order has to be made here too.
constexpr int kDownload = 0;
constexpr int kCancel = 1;

// A file that cannot be opened reads as empty, so comparing the result with non-empty content also
// proves that the file exists.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A body larger than the download keeps in memory at once, so it has to stream.
QByteArray diskImage() {
  QByteArray body;
  body.reserve(9 * 1024 * 1024);
  for (int block = 0; body.size() < 9 * 1024 * 1024; ++block) {
    // Each block is 16 + 1008 = 1024 bytes, and 9216 of them make the 9 MiB. The filler letter
    // repeats every 26 blocks, but the block number in front does not, so a lost, repeated or
    // swapped block changes the body.
    body += QByteArray::number(block).rightJustified(16, '.') + QByteArray(1008, static_cast<char>('a' + block % 26));
  }
  return body;
}

// One HTTPS server serves the whole suite, while each test gets a launcher of its own, and with it
// an alert count that starts at zero.
class DisplayServerCheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<testsupport::DownloadServer>();
    ASSERT_TRUE(server_->isRunning()) << server_->failure().toStdString();
    // The certificate authority is registered for the process, before any test downloads, so that
    // a failure in a test comes from what the test set up and not from the handshake.
    serverlist::trustInThisProcess(server_->caFile());
    server_->serve(kImagePath, diskImage());
  }
  static void TearDownTestSuite() { server_.reset(); }

  // Some tests point the deployment at another host and do not put it back, so each test starts by
  // choosing the shared server again. The launcher member already exists at this point, so it must
  // look the host up when the download starts.
  void SetUp() override { useHost(server_->host()); }

  static void useHost(const QString& host) {
    // Changes a copy of the current deployment and installs it whole, so every setting but the
    // host stays as it was.
    platform::Deployment deployment = platform::Deployment::current();
    deployment.diskImageDownloadHost = host;
    platform::Deployment::setCurrentForTests(deployment);
  }

  QString destination() const { return platform::Folders::downloads() + QStringLiteral("/XQuartz.dmg"); }
  QStringList downloadsEntries() const {
    // Hidden entries are listed as well, so a temporary file with a leading dot would not go
    // unnoticed.
    return QDir(platform::Folders::downloads()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }
  void pressLaunch() { launcher.find<QPushButton>(QStringLiteral("launchButton"))->click(); }
  // Presses Launch, chooses Download and waits for the download's alert.
  const testsupport::RecordingAlertPresenter::Alert& downloadOutcome() {
    pressLaunch();
    // The counts are absolute: the question is alert 1 and the outcome alert 2. The helper
    // therefore works once per test, and only before anything else has raised an alert.
    EXPECT_EQ(launcher.alerts.count(), 1u);
    launcher.alerts.answer(kDownload);
    EXPECT_TRUE(launcher.alerts.waitFor(2, std::chrono::seconds(60)));
    return launcher.alerts.last();
  }

  LauncherHarness launcher;
  static inline std::unique_ptr<testsupport::DownloadServer> server_;
};

TEST_F(DisplayServerCheckTest, AnInstalledApplicationLaunchesWithoutAsking) {
  struct Case {
    // Shown by the trace when a case fails, because all cases run in one loop.
    const char* name;
    std::function<platform::HostFacts(const QString& root)> facts;
    QStringList present;  // absolute paths of the table that exist
  };
  const Case cases[] = {
      {"Linux place: Xephyr", [](const QString& root) { return platform::HostFacts::linux().rebased(root); },
       {QStringLiteral("/usr/bin/Xephyr")}},
      {"Linux place: Xvfb only", [](const QString& root) { return platform::HostFacts::linux().rebased(root); },
       {QStringLiteral("/usr/bin/Xvfb")}},
      {"second macOS place only", [](const QString& root) { return platform::HostFacts::macOS().rebased(root); },
       {QStringLiteral("/Applications/XQuartz.app")}},
      {"first macOS place", [](const QString& root) { return platform::HostFacts::macOS().rebased(root); },
       {QStringLiteral("/Applications/Utilities/XQuartz.app")}},
  };
  const platform::HostFacts ready = platform::HostFacts::active();
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    QTemporaryDir root;
    platform::HostFacts facts = ready;
    // Only the list of places is taken from the case; the other facts remain those the harness
    // runs with. Rebasing moves the places below a temporary folder, so an application really
    // installed on the machine running the test has no say.
    facts.displayServerApplicationPlaces = item.facts(root.path()).displayServerApplicationPlaces;
    platform::HostFacts::setActiveForTests(facts);
    for (const QString& path : item.present) {
      if (path.endsWith(QLatin1String(".app"))) {
        QDir().mkpath(root.path() + path);  // an application folder: existence of any kind counts
      } else {
        testsupport::writeFile(root.path() + path, "#!/bin/sh\n", true);
      }
    }
    // Cleared in each round, since an alert left from the case before would satisfy the check
    // below even if this press did nothing.
    launcher.manager().showAlert = false;

    pressLaunch();
    // With no credentials typed, the launch's own first check answers.
    EXPECT_TRUE(launcher.manager().showAlert());
    // This alert belongs to the launch itself, so seeing it proves that the press got past the
    // application check. The count below proves that no question was asked on the way.
    EXPECT_EQ(launcher.manager().alertTitle(), QStringLiteral("Missing Username"));
    EXPECT_EQ(launcher.alerts.count(), 0u);
  }
  platform::HostFacts::setActiveForTests(ready);
}

// Display 10 is served by the desktop's own X server on Linux: a desktop with
// one launches even with neither Xephyr nor Xvfb installed, while a desktop
// display reached over the network still needs one of them.
TEST_F(DisplayServerCheckTest, ALinuxDesktopWithALocalXServerIsNeverAsked) {
  // Both the active facts and the environment variable are process-wide, so they are kept here and
  // put back at the end for the tests that follow.
  const platform::HostFacts ready = platform::HostFacts::active();
  const QByteArray savedDisplay = qgetenv("OSKU_HOST_DISPLAY");
  QTemporaryDir root;
  const platform::HostFacts facts = platform::HostFacts::linux().rebased(root.path());
  platform::HostFacts::setActiveForTests(facts);
  ASSERT_TRUE(QDir().mkpath(facts.x11SocketFolder));
  // The name ends in the display number: display :3.0 belongs to the socket X3.
  const QString socket = facts.x11SocketFolder + QStringLiteral("/X3");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray native = QFile::encodeName(socket);
  // The path field of a socket address has a fixed size, and a temporary folder can have a long
  // name. Requiring strictly less leaves room for the final zero byte, which the zeroed structure
  // supplies.
  ASSERT_LT(static_cast<size_t>(native.size()), sizeof(address.sun_path));
  std::copy(native.begin(), native.end(), address.sun_path);
  // Binding creates the socket file, and closing the descriptor does not remove it. Nothing ever
  // listens on it, so the first case below passes on the file's presence and not on a connection.
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ::close(listener);

  struct Case {
    const char* display;
    bool asked;
  };
  // The first two cases name the same display number. The host in front of the colon makes the
  // second one a network display, for which the local socket does not count, and the empty value
  // names no display at all.
  for (const Case& item : {Case{":3.0", false}, Case{"localhost:3.0", true}, Case{"", true}}) {
    SCOPED_TRACE(item.display);
    qputenv("OSKU_HOST_DISPLAY", item.display);
    launcher.manager().showAlert = false;
    // Alerts add up over the cases, so each round compares with the count at its own start.
    const std::size_t before = launcher.alerts.count();
    pressLaunch();
    if (item.asked) {
      ASSERT_EQ(launcher.alerts.count(), before + 1);
      EXPECT_EQ(launcher.alerts.last().title, QStringLiteral("XQuartz Required"));
      launcher.alerts.answer(kCancel);
    } else {
      EXPECT_EQ(launcher.alerts.count(), before);
      EXPECT_EQ(launcher.manager().alertTitle(), QStringLiteral("Missing Username")) << "the launch itself answered";
    }
  }
  qputenv("OSKU_HOST_DISPLAY", savedDisplay);
  platform::HostFacts::setActiveForTests(ready);
}

TEST_F(DisplayServerCheckTest, AMissingApplicationIsOfferedOnEveryPressAndCancelChangesNothing) {
  RDPManager& manager = launcher.manager();
  const QString status = manager.statusText();
  // A rewrite of the same text would escape a comparison of the text alone; the length of the
  // history shows it.
  const auto statusWrites = launcher.session.statusHistory.size();

  // The second press proves that a cancelled question is not remembered as an answer.
  for (std::size_t press = 1; press <= 2; ++press) {
    pressLaunch();
    ASSERT_EQ(launcher.alerts.count(), press);
    const auto& question = launcher.alerts.last();
    EXPECT_EQ(question.title, QStringLiteral("XQuartz Required"));
    EXPECT_EQ(question.text, kQuestionText);
    EXPECT_EQ(question.buttons, QStringList({QStringLiteral("Download"), QStringLiteral("Cancel")}));
    EXPECT_EQ(question.defaultIndex, 0);
    EXPECT_TRUE(question.hasParent);
    launcher.alerts.answer(kCancel);
  }
  // Gives a download started by mistake time to show itself before the absence of effects is
  // checked.
  testsupport::pumpEvents(std::chrono::milliseconds(300));
  EXPECT_EQ(launcher.alerts.count(), 2u);
  EXPECT_EQ(manager.statusText(), status);
  EXPECT_EQ(launcher.session.statusHistory.size(), statusWrites) << "the status line is not even rewritten";
  EXPECT_FALSE(manager.isConnecting());
  EXPECT_FALSE(manager.showAlert());
  EXPECT_FALSE(QFile::exists(destination()));
}

TEST_F(DisplayServerCheckTest, DownloadReplacesAnOlderImageAndOpensItOnceCompleteIsDismissed) {
  // An existing file at the destination makes this a replacement: a plain rename onto it can fail
  // where a first download would succeed.
  testsupport::writeFile(destination(), "an older image");
  const auto& outcome = downloadOutcome();
  EXPECT_EQ(outcome.title, QStringLiteral("Download Complete"));
  EXPECT_EQ(outcome.text, kCompleteText);
  EXPECT_EQ(outcome.buttons, QStringList({ui::kOkButton}));
  // Compared inside EXPECT_TRUE, so a mismatch prints the short message and not two bodies of 9
  // MiB.
  EXPECT_TRUE(readAll(destination()) == diskImage()) << "the whole body, in order";
  EXPECT_EQ(downloadsEntries(), QStringList({QStringLiteral("XQuartz.dmg")})) << "no temporary file is left";
  EXPECT_TRUE(launcher.opened.empty()) << "the image opens only once the alert is dismissed";

  launcher.alerts.answer(0);
  ASSERT_EQ(launcher.opened.size(), 1u);
  EXPECT_EQ(launcher.opened.front(), QUrl::fromLocalFile(destination()));
  // No username is typed, so a launch carried on after the download would have raised the missing
  // username alert here.
  EXPECT_FALSE(launcher.manager().showAlert()) << "nothing was launched";

  pressLaunch();
  EXPECT_EQ(launcher.alerts.last().title, QStringLiteral("XQuartz Required")) << "still asks until installed";
}

TEST_F(DisplayServerCheckTest, TwoDownloadsAtOnceEachCompleteAndLeaveOneWholeImage) {
  // Both presses happen before the test waits on the event loop, so the two questions are alerts 0
  // and 1 and the two outcomes are alerts 2 and 3, whichever download finishes first.
  for (int press = 0; press < 2; ++press) {
    pressLaunch();
    launcher.alerts.answer(kDownload);
  }
  ASSERT_TRUE(launcher.alerts.waitFor(4, std::chrono::seconds(60)));
  EXPECT_EQ(launcher.alerts.alerts()[2].title, QStringLiteral("Download Complete"));
  EXPECT_EQ(launcher.alerts.alerts()[3].title, QStringLiteral("Download Complete"));
  EXPECT_TRUE(readAll(destination()) == diskImage());
  // Both downloads write to the same destination. A single entry shows that neither left its
  // temporary file nor saved under a second name.
  EXPECT_EQ(downloadsEntries(), QStringList({QStringLiteral("XQuartz.dmg")}));
}

TEST_F(DisplayServerCheckTest, AFailedDownloadReportsItsErrorAndLeavesTheDestinationAlone) {
  const auto unusedPort = [] {
    QTcpServer probe;
    // Port 0 lets the system pick a free port. The number is read while the probe still listens,
    // and connecting to it after the probe is gone is refused.
    probe.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());  // closed again when probe goes
  };
  testsupport::DownloadServer untrusted;  // its own authority, which this process does not trust
  ASSERT_TRUE(untrusted.isRunning()) << untrusted.failure().toStdString();
  untrusted.serve(kImagePath, "from a host nobody vouches for");
  // The host text carries a path of its own, so the address becomes host/missing followed by the
  // image path. The trusted server has nothing there, which gives an HTTP error after a good
  // handshake.
  const QString otherPath = server_->host() + QStringLiteral("/missing");

  struct Case {
    const char* name;
    QString host;
  };
  const Case cases[] = {
      {"nothing listening", unusedPort()},
      {"untrusted certificate", untrusted.host()},
      {"not found", otherPath},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    useHost(item.host);
    // Written anew in each round, so that the comparison below covers this failure alone.
    testsupport::writeFile(destination(), "an older image");
    const std::size_t before = launcher.alerts.count();
    pressLaunch();
    ASSERT_EQ(launcher.alerts.count(), before + 1);
    launcher.alerts.answer(kDownload);
    // Each round adds two alerts, the question and the outcome.
    ASSERT_TRUE(launcher.alerts.waitFor(before + 2, std::chrono::seconds(60)));
    const auto& outcome = launcher.alerts.last();
    EXPECT_EQ(outcome.title, QStringLiteral("Download Failed"));
    EXPECT_FALSE(outcome.text.isEmpty());
    EXPECT_EQ(outcome.buttons, QStringList({ui::kOkButton}));
    // Dismissing comes before the check on opened files, because a successful download opens its
    // image at exactly this moment.
    launcher.alerts.answer(0);
    EXPECT_EQ(readAll(destination()), QByteArray("an older image"));
    // The temporary file may go a little after the alert appears, so its removal is waited for and
    // not expected at once.
    EXPECT_TRUE(testsupport::waitUntil([&] { return downloadsEntries().size() == 1; })) << "no temporary file is left";
    EXPECT_TRUE(launcher.opened.empty());
  }
}

TEST_F(DisplayServerCheckTest, ADownloadsFolderThatCannotBeMadeEndsInAFailureAlert) {
  const QString folder = platform::Folders::downloads();
  // Guards the recursive removal on the next line: the test stops unless the folder lies inside
  // the harness's temporary home, so real downloads are never deleted.
  ASSERT_TRUE(folder.startsWith(launcher.session.home.path())) << folder.toStdString();
  QDir(folder).removeRecursively();
  // A plain file now holds the folder's name, so creating the folder fails whatever the user's
  // rights are.
  testsupport::writeFile(folder, "a file where the folder should be");

  const auto& outcome = downloadOutcome();
  EXPECT_EQ(outcome.title, QStringLiteral("Download Failed"));
  EXPECT_TRUE(outcome.text.contains(QDir::toNativeSeparators(launcher.session.home.path()))) << outcome.text;
  EXPECT_EQ(readAll(folder), QByteArray("a file where the folder should be"));
  EXPECT_TRUE(launcher.opened.empty());
}

TEST_F(DisplayServerCheckTest, AHostThatFormsNoAddressDoesNothing) {
  // An empty host, a host with a space and an IPv6 bracket that is never closed: none of the three
  // makes a valid address. Only the question is counted, so the press ends without a failure
  // alert.
  for (const QString& host : {QString(), QStringLiteral("bad host"), QStringLiteral("[::1")}) {
    useHost(host);
    const std::size_t before = launcher.alerts.count();
    pressLaunch();
    launcher.alerts.answer(kDownload);
    testsupport::pumpEvents(std::chrono::milliseconds(300));
    EXPECT_EQ(launcher.alerts.count(), before + 1) << "no alert after the question for \"" << host << '"';
  }
  EXPECT_FALSE(QDir(platform::Folders::downloads()).exists(QStringLiteral("XQuartz.dmg")));
}

}  // namespace
