// A session as a user on a Linux desktop has it: Osku's main window on a
// desktop (an X server that admits only holders of its cookie, managed by
// openbox), Launch pressed in that window, the real FreeRDP client connecting
// to a real RDP server (freerdp-shadow-cli on 127.0.0.1:4300). The session
// runs on the desktop's own display with the user's own cookie, so it is an
// ordinary top-level window of the desktop and shares its clipboard; nothing
// is made in the X11 socket folder, the desktop's access list is left as it
// was, and End Session leaves no window behind.
//
// The program starts itself again with that desktop as its display (the test
// main picks the platform before any case runs); the cases below run there.
//
// Printed, not asserted: Launch press to the session window on the desktop
// beside the floor measured in the same run (the documented 0.8 s wait plus
// the raw client's two attempts, started by hand with the same arguments), and
// the GUI thread's stalls at the press and at the connected tick.
#include "platform/desktop/HostDisplay.h"
#include "platform/settings/Deployment.h"
#include "platform/system/UserAccount.h"
#include "runtime/OskuBundledRuntime.h"
#include "runtime/RuntimeSetup.h"
#include "runtime/RuntimeSetupSteps.h"
#include "session/manager/RDPManager.h"
#include "support/CookieDesktop.h"
#include "support/DesktopWindows.h"
#include "support/EventWait.h"
#include "support/GuiStalls.h"
#include "support/MainWindowReady.h"
#include "support/MainWindowSession.h"
#include "support/PeerLock.h"
#include "support/ProcessList.h"
#include "support/ProgramRun.h"
#include "support/RuntimeSetupFixture.h"
#include "support/TestEnvironment.h"
#include "support/launch/FreeRDPShadowServer.h"
#include "ui/app/ContentView.h"
#include "ui/app/OwnWindows.h"
#include "ui/kit/Style.h"
#include "ui/toolbar/RDPToolbarPanel.h"
#include "ui/toolbar/RDPToolbarView.h"
#include "ui/toolbar/RDPToolbarWindowController.h"
#include "ui/toolbar/SessionToolbarBridge.h"
#include "ui/toolbar/ToolbarButton.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <set>
#include <variant>

namespace {

using namespace std::chrono_literals;
using testsupport::commandLineOf;
using testsupport::environmentOf;
using testsupport::kEventWait;
using testsupport::kEventWaitMs;
using testsupport::runUntil;
using Clock = std::chrono::steady_clock;

constexpr const char* kChildMarker = "OSKU_DESKTOP_CHILD";
const QString kUser = QStringLiteral("alice");
const QString kPassword = QStringLiteral("Sup3r-S3cret!");
const QString kDisplayTen = QStringLiteral("/tmp/.X11-unix/X10");
const QString kClientClass = QStringLiteral("xfreerdp");

bool isChild() { return qEnvironmentVariableIsSet(kChildMarker); }

qint64 millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

TEST(DesktopSession, RunsOnAUsersDesktop) {
  if (isChild()) GTEST_SKIP() << "the cases run in the child";
  testsupport::CookieDesktop desktop;
  ASSERT_TRUE(desktop.isRunning()) << "the desktop (Xvfb with a cookie, openbox) did not come up";
  QProcessEnvironment environment = desktop.environment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QLatin1String(kChildMarker), QStringLiteral("1"));
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DesktopSessionOnTheDesktop.*")});
  ASSERT_TRUE(child.waitForStarted());
  // Peers on fixed ports and display 10 may first be busy with other test programs.
  ASSERT_TRUE(child.waitForFinished(580000));
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0);
}

// Runs a program; its standard output, or nothing when it failed.
std::optional<QByteArray> output(const QString& program, const QStringList& arguments,
                                 const QProcessEnvironment& environment) {
  const testsupport::ProgramRun run = testsupport::runProgram(program, arguments, environment);
  if (!run.succeeded()) return std::nullopt;
  return run.output;
}

QProcessEnvironment desktopEnvironment() { return QProcessEnvironment::systemEnvironment(); }

// The desktop's host access list, one entry a line.
std::set<QString> accessList() {
  std::set<QString> entries;
  const auto listed = output(QStringLiteral("xhost"), {}, desktopEnvironment());
  if (!listed) return entries;
  const QStringList lines = QString::fromUtf8(*listed).split(u'\n', Qt::SkipEmptyParts);
  for (qsizetype index = 1; index < lines.size(); ++index) entries.insert(lines[index].trimmed());
  return entries;
}

bool saveDesktop(const QString& name) {
  const QString folder = QStringLiteral(OSKU_TEST_BINARY_DIR "/screenshots");
  QDir().mkpath(folder);
  return output(QStringLiteral("import"),
                {QStringLiteral("-window"), QStringLiteral("root"), folder + u'/' + name + QStringLiteral(".png")},
                desktopEnvironment())
      .has_value();
}

bool hasWindowOfClass(const QString& classPart) {
  for (const QString& entry : testsupport::topLevelWindowClasses(platform::hostDisplay())) {
    if (entry.contains(classPart, Qt::CaseInsensitive)) return true;
  }
  return false;
}

// Xephyr processes serving display 10 (other programs may run Xephyr on other displays).
QStringList nestedServersOfDisplayTen() {
  QStringList found;
  for (const QString& pid : testsupport::processesNamed(QStringLiteral("Xephyr"))) {
    if (commandLineOf(pid.toLongLong()).contains(QStringLiteral(":10"))) found << pid;
  }
  return found;
}

// Owns the clipboard of a display with a text until dropped (xclip stays in the foreground).
class ClipboardOwner {
 public:
  ClipboardOwner(const QProcessEnvironment& environment, const QByteArray& text) {
    process_.setProcessEnvironment(environment);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                              QStringLiteral("clipboard"), QStringLiteral("-i")});
    process_.waitForStarted();
    process_.write(text);
    process_.closeWriteChannel();
  }
  ~ClipboardOwner() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished();
  }
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;

 private:
  QProcess process_;
};

QByteArray clipboardOf(const QProcessEnvironment& environment) {
  return output(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")},
                environment)
      .value_or(QByteArray());
}

class DesktopSessionOnTheDesktop : public testsupport::MainWindowSession {
 protected:
  static void SetUpTestSuite() {
    if (!isChild()) return;
    displayLock = std::make_unique<testsupport::PeerLock>(QStringLiteral("display-10"));
    // As the application's start does.
    platform::rememberHostDisplay();
    SessionToolbarBridge::registerWithSession();
    ui::registerOwnWindowTest();
    ui::Style::installIconTheme();
  }

  static void TearDownTestSuite() {
    if (!isChild()) return;
    if (const auto pid = OskuBundledRuntime::xServerProcessId()) testsupport::stopProcess(*pid);
    displayLock.reset();
  }

  void SetUp() override {
    if (!isChild()) GTEST_SKIP() << "runs on the desktop the parent case starts";
    useLoopbackDeployment();
  }

  void pressLaunch() { QTest::mouseClick(control<QPushButton>("launchButton"), Qt::LeftButton); }

  // Presses the toolbar's End Session and waits until the client has gone.
  void endSession(qint64 client) {
    auto* shown = RDPToolbarWindowController::shared();
    ASSERT_TRUE(runUntil([&] {
      shown = RDPToolbarWindowController::shared();
      return shown && shown->window() && shown->window()->isVisible();
    }, kEventWait)) << "the session toolbar shows";
    ToolbarButton* end = shown->window()->view()->button(QStringLiteral("End Session"));
    ASSERT_NE(end, nullptr);
    // End Session writes "Disconnected", and the client's own exit step writes
    // it again; a launch before the second would take the old client's end for its own.
    RDPManager& manager = *window->rdpManager();
    int disconnectedWrites = 0;
    const auto counting = manager.statusText.subscribe([&](const QString& text) {
      if (text == QStringLiteral("Disconnected")) ++disconnectedWrites;
    });
    QTest::mouseClick(end, Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return !testsupport::isProcessAlive(client); }, kEventWait)) << "the client ends";
    EXPECT_TRUE(runUntil([&] { return disconnectedWrites >= 2; }, kEventWait)) << qPrintable(manager.statusText());
    EXPECT_TRUE(runUntil([] { return RDPToolbarWindowController::shared() == nullptr; }, kEventWait));
  }

  static inline std::unique_ptr<testsupport::PeerLock> displayLock;
  testsupport::IsolatedHome home;
};

TEST_F(DesktopSessionOnTheDesktop, TheSessionIsAWindowOfTheDesktopAndSharesItsClipboard) {
  testsupport::FreeRDPShadowServer server;
  ASSERT_TRUE(server.isRunning()) << server.failure().toStdString();
  // A remote desktop that shows as one in the screenshots.
  QProcessEnvironment remote = QProcessEnvironment::systemEnvironment();
  remote.insert(QStringLiteral("DISPLAY"), server.desktopDisplay());
  remote.remove(QStringLiteral("XAUTHORITY"));
  testsupport::runProgram(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#2f6f9f")}, remote);
  const QString desktop = platform::hostDisplay();
  ASSERT_FALSE(desktop.isEmpty());
  const std::set<QString> accessBefore = accessList();

  // The connection tools are made ready first, so that the road from the
  // press measures the session's own start.
  const bool displayTenBefore = QFileInfo::exists(kDisplayTen) || QFileInfo(kDisplayTen).isSymLink();
  const auto setup = OskuBundledRuntime::performSetup();
  ASSERT_TRUE(std::holds_alternative<OskuBundledRuntime::SetupSuccess>(setup))
      << qPrintable(std::get<OskuBundledRuntime::SetupFailure>(setup).text);
  ASSERT_EQ(OskuBundledRuntime::display(), desktop);

  window = std::make_unique<ContentView>();
  window->show();
  ASSERT_TRUE(testsupport::waitUntilReady(*window));
  window->activateWindow();
  RDPManager& manager = *window->rdpManager();
  QTest::keyClicks(control<QLineEdit>("usernameField"), kUser);
  QTest::keyClicks(control<QLineEdit>("passwordField"), kPassword);
  QTest::keyClicks(control<QLineEdit>("customAddressField"), QStringLiteral("127.0.0.1"));

  // First launch, with the certificate retry of a first connect.
  testsupport::StallRecorder stalls;
  std::vector<std::pair<QString, qint64>> marks;
  auto statusMarks = manager.statusText.subscribe([&](const QString& text) { marks.emplace_back(text, stalls.now()); });
  std::optional<Clock::time_point> seen;
  qint64 launchToWindow = 0;
  {
    testsupport::WindowArrival arrival(desktop, kClientClass);
    // The watcher's thread starts and connects before the press, not during the stall measured at it.
    runUntil([] { return false; }, 200ms);
    marks.emplace_back(QStringLiteral("Launch pressed"), stalls.now());
    const qint64 pressedAt = stalls.now();
    const Clock::time_point pressed = Clock::now();
    pressLaunch();
    ASSERT_FALSE(manager.showAlert()) << qPrintable(manager.alertTitle() + u' ' + manager.alertMessage());
    ASSERT_TRUE(runUntil([&] { return manager.isConnected() || manager.showAlert(); }, kEventWait));
    ASSERT_FALSE(manager.showAlert()) << qPrintable(manager.alertTitle() + u' ' + manager.alertMessage());
    // A stall is recorded only once the recorder's timer runs again, and what
    // the tick set going (the toolbar's first paint) follows it: the event
    // loop runs on before this test blocks the GUI thread with tools of its own.
    constexpr qint64 kAfterTickMs = 500;
    runUntil([] { return false; }, std::chrono::milliseconds(kAfterTickMs));
    ASSERT_TRUE(runUntil([&] { return arrival.seenAt().has_value(); }, kEventWait))
        << "the client's window is in the desktop's window list: "
        << qPrintable(testsupport::topLevelWindowClasses(desktop).join(u' '));
    seen = arrival.seenAt();
    launchToWindow = millisecondsBetween(pressed, *seen);
    qint64 connectedAt = -1;
    for (const auto& [text, at] : marks) {
      if (connectedAt < 0 && text.startsWith(QStringLiteral("Connected to "))) connectedAt = at;
    }
    ASSERT_GE(connectedAt, 0);
    std::printf("GUI-thread stall at the Launch press: %lld ms; at the connected tick: %lld ms; longest in the "
                "%lld ms after the tick: %lld ms (goal: each <= 16 ms)\n",
                static_cast<long long>(stalls.stallEndingAt(pressedAt)),
                static_cast<long long>(stalls.stallEndingAt(connectedAt)), static_cast<long long>(kAfterTickMs),
                static_cast<long long>(stalls.longestStallBetween(connectedAt + 1, connectedAt + kAfterTickMs)));
  }
  ASSERT_TRUE(manager.rdpProcessID.has_value());
  const qint64 client = *manager.rdpProcessID;
  const QStringList clientCommand = commandLineOf(client);
  // The client has the desktop's own display and the user's own cookie.
  const QStringList clientEnvironment = environmentOf(client);
  EXPECT_TRUE(clientEnvironment.contains(QStringLiteral("DISPLAY=") + desktop));
  EXPECT_TRUE(clientEnvironment.contains(QStringLiteral("XAUTHORITY=") + platform::hostXauthority()));

  // An ordinary top-level window of the desktop; no nested display server anywhere.
  EXPECT_TRUE(hasWindowOfClass(kClientClass));
  EXPECT_FALSE(hasWindowOfClass(QStringLiteral("Xephyr")));
  EXPECT_TRUE(nestedServersOfDisplayTen().isEmpty()) << qPrintable(nestedServersOfDisplayTen().join(u' '));
  // As the user sees it once the toolbar is up.
  ASSERT_TRUE(runUntil([] {
    auto* shown = RDPToolbarWindowController::shared();
    return shown && shown->window() && shown->window()->isVisible();
  }, kEventWait)) << "the session toolbar shows";
  EXPECT_TRUE(QTest::qWaitForWindowExposed(RDPToolbarWindowController::shared()->window(), kEventWaitMs));
  testsupport::pumpEvents(300ms);
  EXPECT_TRUE(saveDesktop(QStringLiteral("desktop-during-session")));

  // One clipboard: what the desktop holds is read with the session's tools'
  // environment, and the other way round.
  const QProcessEnvironment sessionTools = OskuBundledRuntime::runtimeEnvironment();
  {
    const ClipboardOwner owner(desktopEnvironment(), "copied on the desktop");
    EXPECT_TRUE(runUntil([&] { return clipboardOf(sessionTools) == "copied on the desktop"; }, kEventWait))
        << clipboardOf(sessionTools).toStdString();
  }
  {
    const ClipboardOwner owner(sessionTools, "copied through the session's display");
    EXPECT_TRUE(runUntil(
        [&] { return clipboardOf(desktopEnvironment()) == "copied through the session's display"; }, kEventWait))
        << clipboardOf(desktopEnvironment()).toStdString();
  }

  endSession(client);
  EXPECT_TRUE(runUntil([] { return !hasWindowOfClass(kClientClass); }, kEventWait))
      << qPrintable(testsupport::topLevelWindowClasses(desktop).join(u' '));
  EXPECT_FALSE(hasWindowOfClass(QStringLiteral("Xephyr")));
  EXPECT_TRUE(saveDesktop(QStringLiteral("desktop-after-session")));

  // The desktop's access list is what it was, and nothing of Osku's is left
  // in the X11 socket folder.
  EXPECT_EQ(accessList(), accessBefore);
  if (!displayTenBefore) {
    EXPECT_FALSE(QFileInfo::exists(kDisplayTen) || QFileInfo(kDisplayTen).isSymLink());
  }

  // A second launch works on the same display.
  {
    testsupport::WindowArrival arrival(desktop, kClientClass);
    pressLaunch();
    ASSERT_TRUE(runUntil([&] { return manager.isConnected() || manager.showAlert(); }, kEventWait));
    ASSERT_FALSE(manager.showAlert()) << qPrintable(manager.alertTitle() + u' ' + manager.alertMessage());
    EXPECT_TRUE(runUntil([&] { return arrival.seenAt().has_value(); }, kEventWait));
    endSession(*manager.rdpProcessID);
  }
  EXPECT_TRUE(runUntil([] { return !hasWindowOfClass(kClientClass); }, kEventWait));
  EXPECT_TRUE(testsupport::processesNamed(QStringLiteral("xfreerdp"), QCoreApplication::applicationPid()).isEmpty());

  // The floor: the raw client's two attempts of a first connect, by hand, with
  // the same arguments and environment and a home that knows no certificate yet.
  ASSERT_GE(clientCommand.size(), 2);
  QStringList retryArguments = clientCommand.mid(1);
  QStringList firstArguments = retryArguments;
  firstArguments.removeAll(QStringLiteral("/cert:tofu"));
  QTemporaryDir freshHome;
  QProcessEnvironment raw = OskuBundledRuntime::runtimeEnvironment();
  raw.insert(QStringLiteral("HOME"), freshHome.path());
  raw.insert(QStringLiteral("XDG_CONFIG_HOME"), freshHome.filePath(QStringLiteral(".config")));  // its known hosts
  const Clock::time_point floorStart = Clock::now();
  QProcess first;
  first.setProcessEnvironment(raw);
  first.setStandardInputFile(QProcess::nullDevice());
  first.start(clientCommand.first(), firstArguments);
  ASSERT_TRUE(first.waitForFinished(kEventWaitMs));
  testsupport::WindowArrival rawArrival(desktop, kClientClass);
  QProcess retry;
  retry.setProcessEnvironment(raw);
  retry.setStandardInputFile(QProcess::nullDevice());
  retry.start(clientCommand.first(), retryArguments);
  ASSERT_TRUE(runUntil([&] { return rawArrival.seenAt().has_value(); }, kEventWait)) << "the raw client's window";
  const qint64 floor = 800 + millisecondsBetween(floorStart, *rawArrival.seenAt());
  retry.terminate();
  retry.waitForFinished(10000);
  std::printf("P5: Launch press to the session window on the desktop %lld ms; floor (0.8 s + the raw client's two "
              "attempts) %lld ms; ratio %.2f (goal <= 1.3)\n",
              static_cast<long long>(launchToWindow), static_cast<long long>(floor),
              static_cast<double>(launchToWindow) / static_cast<double>(floor));
  stalls.print(marks);
}

}  // namespace
