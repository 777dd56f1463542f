// The manager driving the real FreeRDP client through the bundled runtime
// against a real RDP server (freerdp-shadow-cli) on 127.0.0.1:4300.
#include "platform/settings/Deployment.h"
#include "platform/settings/UserDefaults.h"
#include "runtime/RuntimeSetupSteps.h"
#include "session/display/CommandKeyBlocker.h"
#include "session/manager/RDPManager.h"
#include "support/EventWait.h"
#include "support/OtherUserCommandLines.h"
#include "support/PeerLock.h"
#include "support/ProcessList.h"
#include "support/RuntimeSetupFixture.h"
#include "support/TestEnvironment.h"
#include "support/XvfbServer.h"
#include "support/launch/FreeRDPShadowServer.h"
#include "support/launch/RecordingSessionToolbar.h"
#include "support/launch/SessionLogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <iostream>

namespace {

using namespace std::chrono_literals;
using testsupport::commandLineOf;
using testsupport::kEventWait;
using testsupport::waitUntil;

const QString kUser = QStringLiteral("alice");
// Given to the manager in SetUp and looked for in the log by expectNoPasswordLogged(). Tests that
// log on with another password must search the log for that one themselves.
const QString kPassword = QStringLiteral("Sup3r-S3cret!");

// True when expected is a subsequence of lines: next moves on only at an exact match of the entry
// awaited, so other lines may lie between. A text listed twice needs two separate occurrences, and
// an empty expected list matches everything.
bool containsInOrder(const QStringList& lines, const QStringList& expected) {
  qsizetype next = 0;
  for (const QString& line : lines) {
    // The bound is tested first, as expected[next] would be out of range once every entry has been
    // found.
    if (next < expected.size() && line == expected[next]) ++next;
  }
  return next == expected.size();
}

// Display 10 (the bundled display server) and a desktop for it to open its
// window on are shared by the whole program; the product never stops its
// display server, so the suite does.
class RealSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Taken before either display is used and released last in TearDownTestSuite, so the lock
    // covers the suite's whole use of display 10.
    displayLock = std::make_unique<testsupport::PeerLock>(QStringLiteral("display-10"));
    hostDesktop = std::make_unique<testsupport::XvfbServer>();
    previousHostDisplay = qgetenv("OSKU_HOST_DISPLAY");
    // Without a running Xvfb the variable keeps its old value, and the assertion in SetUp then
    // fails each test before it launches anything.
    if (hostDesktop->isRunning()) qputenv("OSKU_HOST_DISPLAY", hostDesktop->displayName().toUtf8());
  }

  static void TearDownTestSuite() {
    // The bundled display server has its window on hostDesktop, so it is stopped while that
    // desktop still runs. There may be no such process if no test got as far as starting one.
    if (const auto pid = OskuBundledRuntime::xServerProcessId()) testsupport::stopProcess(*pid);
    qputenv("OSKU_HOST_DISPLAY", previousHostDisplay);
    hostDesktop.reset();
    displayLock.reset();
  }

  void SetUp() override {
    ASSERT_TRUE(hostDesktop->isRunning()) << "Xvfb is needed for the desktop";
    platform::Deployment deployment;  // no directory hosts: nothing leaves the machine
    deployment.serviceDomain = QStringLiteral("osku.test");
    deployment.makerDomain = QStringLiteral("maker.test");
    platform::Deployment::setCurrentForTests(deployment);

    // Created after the test deployment is in place, so the manager never runs with another one.
    manager = RDPManager::create();
    // Subscribed before any launch, so statusHistory holds a session's texts from the first one
    // on. It is not cleared between launches within a test.
    subscription = manager->statusText.subscribe([this](const QString& text) { statusHistory << text; });
    manager->username = kUser;
    manager->password = kPassword;
    manager->selectedServer = ServerEntry::custom();
    manager->customIP = QStringLiteral("127.0.0.1");
  }

  void TearDown() override {
    // GoogleTest calls TearDown even when an assertion in SetUp stopped it early, and manager is
    // still null then.
    if (manager) manager->disconnect();
    // The callback appends to statusHistory, which is declared last and so destroyed first.
    // Letting the subscription go here keeps a late status text from reaching a list that is gone.
    subscription = {};
    // The fixture's own reference has to go before the wait, or the weak pointer could not expire.
    // The wait gives other holders time to let go while the log, the home and the toolbar still
    // exist.
    std::weak_ptr<RDPManager> weak = manager;
    manager.reset();
    waitUntil([&] { return weak.expired(); }, kEventWait);
  }

  // Launches and waits for the session's outcome: connected, or an alert.
  bool launchAndWaitForOutcome() {
    manager->launch();
    // True means either outcome and false only that time ran out, so callers go on to ask
    // isConnected() or showAlert(). An earlier session must have ended before the call, or its
    // state could satisfy the wait at once.
    return waitUntil([&] { return manager->isConnected() || manager->showAlert(); }, kEventWait);
  }

  // Ends the connected session and waits until its client has gone.
  void endSession() {
    ASSERT_TRUE(manager->rdpProcessID.has_value());
    // Copied before disconnect(), because rdpProcessID belongs to the manager and need not keep
    // its value once the session ends.
    const qint64 client = *manager->rdpProcessID;
    manager->disconnect();
    EXPECT_TRUE(waitUntil([&] { return !testsupport::isProcessAlive(client); }, kEventWait));
    testsupport::pumpEvents(1s);  // the client's own exit step
  }

  // What another local user saw while the client ran: never the password,
  // and the client's command line with the password option in its place.
  static void expectPasswordUnseen(testsupport::OtherUserCommandLines& otherUser, const QString& user,
                                   const QString& password) {
    for (const QStringList& commandLine : otherUser.holding(password.toUtf8())) {
      ADD_FAILURE() << "another user read the password: " << commandLine.join(u' ').toStdString();
    }
    // Guards against an empty pass: a reader that saw no processes would find no password either.
    // The user and the stdin option must stand in the same command line, so for "plain" only a
    // client with both /u:plain and /from-stdin:force counts.
    bool clientSeen = false;
    for (const QStringList& commandLine : otherUser.ofProgram(QStringLiteral("xfreerdp"))) {
      clientSeen = clientSeen || (commandLine.contains(QStringLiteral("/u:") + user) &&
                                  commandLine.contains(QStringLiteral("/from-stdin:force")));
    }
    EXPECT_TRUE(clientSeen) << "the reader never saw the client's command line for " << user.toStdString();
  }

  void expectNoPasswordLogged() {
    for (const QString& line : log.lines()) EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
  }

  // Pointers, so that the lock and the desktop are made in SetUpTestSuite and not during static
  // initialization, and can be released in a chosen order.
  static inline std::unique_ptr<testsupport::PeerLock> displayLock;
  static inline std::unique_ptr<testsupport::XvfbServer> hostDesktop;
  static inline QByteArray previousHostDisplay;

  // Members are destroyed in reverse order, so log, home and toolbar outlast the fixture's
  // reference to the manager.
  testsupport::SessionLogCapture log;
  testsupport::IsolatedHome home;
  testsupport::RecordingSessionToolbar toolbar;
  std::shared_ptr<RDPManager> manager;
  platform::Subscription subscription;
  QStringList statusHistory;
};

TEST_F(RealSessionTest, SelfSignedServerIsRetriedWithTofuAndTheSessionRunsUntilDisconnect) {
  testsupport::FreeRDPShadowServer server;
  ASSERT_TRUE(server.isRunning()) << server.failure().toStdString();

  // Nothing is installed in this home yet: the launch runs the setup first,
  // off the GUI thread.
  manager->launch();
  // launch() returns before the setup is done, so the state is polled. Including
  // needsConnectionSetup() ends the wait early when the setup fails, and the assertions below then
  // report it.
  ASSERT_TRUE(waitUntil([&] { return manager->isConnecting() || manager->needsConnectionSetup(); }, kEventWait));
  EXPECT_TRUE(platform::UserDefaults::boolValue(QStringLiteral("osku_setup_complete")));
  ASSERT_FALSE(manager->showAlert()) << manager->alertTitle().toStdString();
  ASSERT_TRUE(manager->isConnecting());

  ASSERT_TRUE(waitUntil([&] { return manager->isConnected() || manager->showAlert(); }, kEventWait))
      << statusHistory.join(u'|').toStdString();
  ASSERT_FALSE(manager->showAlert()) << manager->alertTitle().toStdString() << ": "
                                     << log.lines().join(u'\n').toStdString();
  // "Launching remote session..." is listed once for each attempt. Had the first attempt
  // connected, the match would stop at 2 of 5, still waiting for the retry text, and the check
  // would fail.
  EXPECT_TRUE(containsInOrder(statusHistory, {QStringLiteral("Connecting to Custom......"),
                                              QStringLiteral("Launching remote session..."),
                                              QStringLiteral("Retrying secure connection..."),
                                              QStringLiteral("Launching remote session..."),
                                              QStringLiteral("Connected to Custom... as alice")}))
      << statusHistory.join(u'|').toStdString();
  EXPECT_TRUE(log.lines().contains(QStringLiteral("Retrying connection with certificate compatibility flags")));
  EXPECT_FALSE(manager->isConnecting());
  // The blocker is shared by the whole process, so it must be active during the session and
  // released again after it, as checked below.
  EXPECT_TRUE(CommandKeyBlocker::shared().isActive());

  ASSERT_TRUE(manager->rdpProcessID.has_value());
  const qint64 client = *manager->rdpProcessID;
  // Shows that rdpProcessID now names the client of the second attempt, the one started with the
  // compatibility flag.
  EXPECT_TRUE(commandLineOf(client).contains(QStringLiteral("/cert:tofu"))) << commandLineOf(client).join(u' ').toStdString();
  EXPECT_TRUE(testsupport::isProcessAlive(client));

  // The toolbar opens once the launch animation has played.
  EXPECT_TRUE(waitUntil([&] { return toolbar.shown; }, kEventWait));

  manager->disconnect();
  EXPECT_TRUE(waitUntil([&] { return !testsupport::isProcessAlive(client); }, kEventWait));
  // Only texts from the last "Connected" on count, so one from an earlier attempt cannot satisfy
  // the wait. The match is on the whole text: "Disconnected (code 1)" would not do.
  EXPECT_TRUE(waitUntil([&] { return statusHistory.mid(statusHistory.lastIndexOf(
                                         QStringLiteral("Connected to Custom... as alice"))).contains(
                                         QStringLiteral("Disconnected")); },
                        kEventWait));
  testsupport::pumpEvents(1s);  // the client's own exit step
  // Asked after the pause, so an alert raised by the client's exit would be showing by now. Ending
  // a session on request must not look like a failure.
  EXPECT_FALSE(manager->showAlert()) << manager->alertTitle().toStdString();
  EXPECT_FALSE(manager->isConnected());
  EXPECT_FALSE(CommandKeyBlocker::shared().isActive());
  EXPECT_FALSE(toolbar.shown);
  expectNoPasswordLogged();
}

TEST_F(RealSessionTest, ClosedPortEndsInAClassifiedAlert) {
  // The returned holder lives until the test ends, and the next check confirms that the port
  // refuses connections before the client tries it.
  const auto closedPort = testsupport::FreeRDPShadowServer::holdClosedPort();
  ASSERT_FALSE(testsupport::acceptsConnections(testsupport::FreeRDPShadowServer::kPort));

  manager->launch();
  ASSERT_TRUE(waitUntil([&] { return manager->showAlert(); }, kEventWait)) << statusHistory.join(u'|').toStdString();
  std::cout << "closed port: " << statusHistory.join(u'|').toStdString() << " / "
            << manager->alertTitle().toStdString() << '\n';
  // The retry is for certificate trouble; a refused connection must go straight to the alert.
  EXPECT_FALSE(statusHistory.contains(QStringLiteral("Retrying secure connection...")));
  // This client reports a refused connection as ERRCONNECT_CONNECT_TRANSPORT_FAILED,
  // which no specific row names, so the general row answers.
  EXPECT_TRUE(containsInOrder(statusHistory, {QStringLiteral("Launching remote session...")}));
  // The pattern is anchored and wants a code, so a plain "Disconnected" is not counted. Exactly
  // one match means the failure was reported once.
  EXPECT_EQ(statusHistory.filter(QRegularExpression(QStringLiteral("^Disconnected \\(code [0-9]+\\)$"))).size(), 1);
  EXPECT_EQ(manager->alertTitle(), QStringLiteral("Connection Failed"));
  EXPECT_FALSE(manager->isConnecting());
  EXPECT_FALSE(CommandKeyBlocker::shared().isActive());
  expectNoPasswordLogged();
}

// Passwords the client must receive byte for byte; each is a user's of the
// server, which refuses any other password.
const QList<testsupport::FreeRDPShadowServer::Account> kAccounts{
    {QStringLiteral("plain"), QStringLiteral("Plain-Pa55word")},
    {QStringLiteral("spaces"), QStringLiteral("  two words and  spaces ")},
    {QStringLiteral("letters"), QStringLiteral("Pässwörd-Ærø-日本語-Ωμέγα")},
    {QStringLiteral("quotes"), QStringLiteral("it's \"quoted\" `and` $(not run)")},
    {QStringLiteral("dash"), QStringLiteral("-leading-dash-secret")},
    {QStringLiteral("slash"), QStringLiteral("/leading:slash-secret")},
};

TEST_F(RealSessionTest, NlaServerAdmitsEveryPasswordThroughThePipeAndNoOtherUserReadsIt) {
  testsupport::FreeRDPShadowServer server(kAccounts);
  ASSERT_TRUE(server.isRunning()) << server.failure().toStdString();
  testsupport::OtherUserCommandLines otherUser;
  ASSERT_TRUE(otherUser.isWatching()) << otherUser.failure().toStdString();

  // One manager and one server take all the accounts in turn, so each session has to be gone
  // before the next launch.
  for (const auto& [user, password] : kAccounts) {
    SCOPED_TRACE(user.toStdString());
    manager->username = user;
    manager->password = password;
    ASSERT_TRUE(launchAndWaitForOutcome()) << statusHistory.join(u'|').toStdString();
    EXPECT_TRUE(manager->isConnected()) << manager->alertTitle().toStdString() << ": "
                                        << log.lines().join(u'\n').toStdString();
    // Without a connection there is no session for endSession() to end. The loop below still
    // covers every account, so those never launched fail there as well.
    if (!manager->isConnected()) break;
    EXPECT_EQ(manager->statusText(), QStringLiteral("Connected to Custom... as ") + user);
    endSession();
    EXPECT_FALSE(manager->showAlert()) << manager->alertTitle().toStdString();
  }
  // The reader is stopped before its records are read, so they no longer change during the checks.
  otherUser.stop();
  for (const auto& [user, password] : kAccounts) {
    SCOPED_TRACE(user.toStdString());
    expectPasswordUnseen(otherUser, user, password);
    // Searches for this account's password, as expectNoPasswordLogged() knows only kPassword.
    for (const QString& line : log.lines()) EXPECT_FALSE(line.contains(password)) << line.toStdString();
  }
}

TEST_F(RealSessionTest, WrongPasswordIsRefusedWithTheClassifiedAlertAndNoOtherUserReadsIt) {
  // The server would admit this user with kPassword, so the password set below is the only reason
  // for a refusal.
  testsupport::FreeRDPShadowServer server({{kUser, kPassword}});
  ASSERT_TRUE(server.isRunning()) << server.failure().toStdString();
  testsupport::OtherUserCommandLines otherUser;
  ASSERT_TRUE(otherUser.isWatching()) << otherUser.failure().toStdString();
  // The process id makes the text particular to this run, for example "Wr0ng-Guess-4321" for
  // process 4321, so a hit in a command line or the log can hardly come from elsewhere.
  const QString wrong = QStringLiteral("Wr0ng-Guess-%1").arg(QCoreApplication::applicationPid());
  manager->password = wrong;

  ASSERT_TRUE(launchAndWaitForOutcome()) << statusHistory.join(u'|').toStdString();
  // The wait above also ends on a connection, so the refusal needs its own check.
  ASSERT_TRUE(manager->showAlert()) << "connected with a wrong password";
  // The shadow server drops a refused NLA logon without a reason; the client
  // reports a failed transport after its warning about the self-signed
  // certificate, so (with the certificate retry spent) the certificate row answers.
  EXPECT_EQ(manager->alertTitle(), QStringLiteral("Certificate Error"));
  EXPECT_TRUE(containsInOrder(statusHistory, {QStringLiteral("Launching remote session..."),
                                              QStringLiteral("Retrying secure connection..."),
                                              QStringLiteral("Launching remote session...")}))
      << statusHistory.join(u'|').toStdString();
  // Two clients ran but only one exit code is shown: the first failure leads to the retry text
  // instead, and only the second is final.
  EXPECT_EQ(statusHistory.filter(QRegularExpression(QStringLiteral("^Disconnected \\(code [0-9]+\\)$"))).size(), 1)
      << statusHistory.join(u'|').toStdString();
  EXPECT_FALSE(manager->isConnected());

  otherUser.stop();
  // Both attempts ran with the wrong password on their pipe, and nobody saw it.
  bool firstSeen = false, retrySeen = false;
  // /cert:tofu tells the attempts apart: a client with it sets retrySeen, one without it
  // firstSeen. Both must have been seen, or the password check would say nothing about one of
  // them.
  for (const QStringList& commandLine : otherUser.ofProgram(QStringLiteral("xfreerdp"))) {
    (commandLine.contains(QStringLiteral("/cert:tofu")) ? retrySeen : firstSeen) = true;
  }
  EXPECT_TRUE(firstSeen && retrySeen);
  expectPasswordUnseen(otherUser, kUser, wrong);
  for (const QString& line : log.lines()) EXPECT_FALSE(line.contains(wrong)) << line.toStdString();
}

}  // namespace
