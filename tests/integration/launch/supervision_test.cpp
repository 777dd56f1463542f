#include "platform/system/UserAccount.h"
#include "platform/time/Timeouts.h"
#include "support/TestEnvironment.h"
#include "support/launch/SessionHarness.h"
#include "support/launch/SessionLogCapture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <csignal>
#include <functional>

namespace {

using namespace std::chrono_literals;
using testsupport::FakeClientAttempt;
using testsupport::SessionHarness;

const QStringList kFirstAttempt{QStringLiteral("/v:127.0.0.1:4300"),
                                QStringLiteral("/u:alice"),
                                QStringLiteral("/from-stdin:force"),
                                QStringLiteral("/size:1280x1024"),
                                QStringLiteral("+clipboard"),
                                QStringLiteral("/title:Osku"),
                                QStringLiteral("/sound")};

// Launches with valid inputs and runs the event loop until the session's
// outcome is known: an alert, or one of the end texts.
class SupervisionTest : public ::testing::Test {
 protected:
  RDPManager& launch() {
    harness.fillValidInputs();
    harness.manager().launch();
    return harness.manager();
  }

  // Nothing else starts once the session has ended.
  void expectNoFurtherAttemptAfter(int attempts) {
    testsupport::pumpEvents(700ms);
    EXPECT_EQ(harness.runtime.attempts(), attempts);
  }

  testsupport::SessionLogCapture log;
  SessionHarness harness;
};

TEST_F(SupervisionTest, StatusZeroOrOneIsANormalEndWhateverTheOutputSays) {
  for (const int status : {0, 1}) {
    SCOPED_TRACE(status);
    SessionHarness fresh;
    fresh.runtime.setAttempt(1, FakeClientAttempt::exiting(status, "certificate CREDSSP_AUTH_AUTHENTICATE timeout"));
    fresh.fillValidInputs();
    fresh.manager().launch();
    ASSERT_TRUE(fresh.waitForStatus(QStringLiteral("Session ended")));
    EXPECT_FALSE(fresh.manager().showAlert());
    EXPECT_FALSE(fresh.manager().isConnecting());
    testsupport::pumpEvents(700ms);
    EXPECT_EQ(fresh.runtime.attempts(), 1);
  }
}

TEST_F(SupervisionTest, Status136IsTheDisplayServerAlertWithoutRetry) {
  harness.runtime.setAttempt(1, FakeClientAttempt::exiting(136, "certificate connection_state_nla"));
  RDPManager& manager = launch();
  ASSERT_TRUE(harness.waitForAlert());
  EXPECT_TRUE(harness.statusHistory.contains(QStringLiteral("Disconnected (code 136)")));
  EXPECT_EQ(manager.alertTitle(), QStringLiteral("Display Server Error"));
  EXPECT_EQ(manager.alertMessage(),
            QStringLiteral("The bundled display server could not open a window.\n\nQuit Osku completely and try "
                           "connecting again."));
  expectNoFurtherAttemptAfter(1);
}

TEST_F(SupervisionTest, CertificateFailureRetriesOnceWithTofuThenShowsCertificateError) {
  // The client echoes the password into its error output; the log must not.
  harness.runtime.setAttempt(1, FakeClientAttempt::exiting(2, "/p:Sup3r-S3cret! CERTIFICATE VERIFY FAILED"));
  harness.runtime.setAttempt(2, FakeClientAttempt::exiting(2, "certificate still bad"));
  RDPManager& manager = launch();
  ASSERT_TRUE(harness.waitForAlert());

  EXPECT_TRUE(harness.statusSequenceContains({QStringLiteral("Connecting to Custom......"),
                                              QStringLiteral("Launching remote session..."),
                                              QStringLiteral("Retrying secure connection..."),
                                              QStringLiteral("Launching remote session..."),
                                              QStringLiteral("Disconnected (code 2)")}));
  EXPECT_TRUE(harness.statusHistory.contains(QStringLiteral("Disconnected (code 2)")));
  EXPECT_EQ(manager.alertTitle(), QStringLiteral("Certificate Error"));
  EXPECT_EQ(manager.alertMessage(),
            QStringLiteral("The server's security certificate could not be verified. Contact support at "
                           "osku.test/support."));
  ASSERT_EQ(harness.runtime.attempts(), 2);
  EXPECT_EQ(harness.runtime.argumentsOf(1), kFirstAttempt);
  EXPECT_EQ(harness.runtime.argumentsOf(2), kFirstAttempt + QStringList{QStringLiteral("/cert:tofu")});

  // Each attempt on the runtime's own server grants X11 access first, with
  // the runtime's environment, and its end takes back what it added (off the
  // GUI thread, and before the next attempt's grants).
  const QString localUser = QStringLiteral("SI:localuser:") + platform::loginName();
  const QStringList oneAttempt{QStringLiteral("+localhost"), u'+' + localUser, QStringLiteral("-localhost"),
                               u'-' + localUser};
  EXPECT_TRUE(testsupport::waitUntil([&] { return harness.runtime.xhostCalls().size() >= 2 * oneAttempt.size(); }));
  EXPECT_EQ(harness.runtime.xhostCalls(), oneAttempt + oneAttempt);
  EXPECT_EQ(harness.runtime.displayOf(1),
            QStringLiteral(":10 ") + harness.runtime.installedRoot() + QStringLiteral("/.Xauthority"));
  EXPECT_EQ(harness.runtime.xhostHomes().value(0), harness.runtime.installedRoot());
  // The client itself gets the user's home, and each attempt reads the
  // password as one line on its standard input, which then ends.
  EXPECT_EQ(harness.runtime.homeOf(1), harness.home.path());
  for (const int attempt : {1, 2}) {
    EXPECT_EQ(harness.runtime.standardInputOf(attempt), SessionHarness::kPassword + u'\n') << attempt;
  }

  EXPECT_TRUE(SessionHarness::containsInOrder(
      log.lines(), {QStringLiteral("Retrying connection with certificate compatibility flags"),
                    QStringLiteral("FreeRDP exited with code 2 — <private>")}))
      << log.lines().join(u'\n').toStdString();
  for (const QString& line : log.lines()) EXPECT_FALSE(line.contains(SessionHarness::kPassword)) << line.toStdString();
  expectNoFurtherAttemptAfter(2);
}

TEST_F(SupervisionTest, OnTheDesktopsOwnDisplayTheClientHasTheUsersCookieAndNothingIsGranted) {
  // The desktop is a local X server: its socket is in the socket folder.
  testsupport::ScopedEnvironment environment;
  const QString cookie = harness.home.path() + QStringLiteral("/.Xauthority");
  testsupport::useHostDisplay(environment, QStringLiteral(":10"), cookie);
  harness.runtime.setAttempt(1, FakeClientAttempt::exiting(0));
  launch();
  ASSERT_TRUE(harness.waitForStatus(QStringLiteral("Session ended")));
  EXPECT_EQ(harness.runtime.displayOf(1), QStringLiteral(":10 ") + cookie);
  EXPECT_TRUE(harness.runtime.xhostCalls().isEmpty()) << harness.runtime.xhostCalls().join(u',').toStdString();
}

TEST_F(SupervisionTest, NlaFailureRetriesOnceWithTlsThenShowsTheNlaAlert) {
  harness.runtime.setAttempt(
      1, FakeClientAttempt{"CREDSSP_AUTH_AUTHENTICATE failed", FakeClientAttempt::End::whenReleased, 2, 0});
  harness.runtime.setAttempt(2, FakeClientAttempt::exiting(2, "CREDSSP_AUTH_AUTHENTICATE failed"));
  RDPManager& manager = launch();
  ASSERT_TRUE(testsupport::waitUntil([&] { return harness.runtime.processIdOf(1).has_value(); }, 20s));
  // Typed over while the first attempt runs: the retry still belongs to the launch.
  manager.password = QStringLiteral("typed-later");
  harness.runtime.release(1);
  ASSERT_TRUE(harness.waitForAlert());

  EXPECT_TRUE(harness.statusSequenceContains(
      {QStringLiteral("Retrying with TLS security..."), QStringLiteral("Disconnected (code 2)")}));
  EXPECT_EQ(manager.alertTitle(), QStringLiteral("NLA Authentication Not Supported"));
  ASSERT_EQ(harness.runtime.attempts(), 2);
  EXPECT_EQ(harness.runtime.argumentsOf(2), kFirstAttempt + QStringList{QStringLiteral("/sec:tls")});
  EXPECT_EQ(harness.runtime.standardInputOf(2), SessionHarness::kPassword + u'\n');
  EXPECT_TRUE(log.lines().contains(QStringLiteral("Retrying connection with TLS security fallback (NLA disabled)")));
  expectNoFurtherAttemptAfter(2);
}

TEST_F(SupervisionTest, CertificateThenTlsThenAClassifiedThirdFailureAndNeverAFourthAttempt) {
  harness.runtime.setAttempt(1, FakeClientAttempt::exiting(3, "cert error during connection_state_nla"));
  harness.runtime.setAttempt(2, FakeClientAttempt::exiting(3, "cert again, connection_state_nla"));
  harness.runtime.setAttempt(3, FakeClientAttempt::exiting(3, "ERRCONNECT_CONNECT_FAILED cert connection_state_nla"));
  RDPManager& manager = launch();
  ASSERT_TRUE(harness.waitForAlert());

  EXPECT_TRUE(harness.statusSequenceContains({QStringLiteral("Retrying secure connection..."),
                                              QStringLiteral("Retrying with TLS security..."),
                                              QStringLiteral("Disconnected (code 3)")}));
  // The third output names NLA before it names the socket, so the NLA row answers.
  EXPECT_EQ(manager.alertTitle(), QStringLiteral("NLA Authentication Not Supported"));
  ASSERT_EQ(harness.runtime.attempts(), 3);
  EXPECT_EQ(harness.runtime.argumentsOf(2), kFirstAttempt + QStringList{QStringLiteral("/cert:tofu")});
  EXPECT_EQ(harness.runtime.argumentsOf(3),
            (kFirstAttempt + QStringList{QStringLiteral("/cert:tofu"), QStringLiteral("/sec:tls")}));
  for (const int attempt : {1, 2, 3}) {
    EXPECT_EQ(harness.runtime.standardInputOf(attempt), SessionHarness::kPassword + u'\n') << attempt;
  }
  expectNoFurtherAttemptAfter(3);
}

struct UnretriedCase {
  const char* name;
  FakeClientAttempt attempt;
  QString status;
  QString title;
};

class UnretriedFailureTest : public SupervisionTest, public ::testing::WithParamInterface<UnretriedCase> {};

TEST_P(UnretriedFailureTest, EndsWithTheExitStatusAndTheClassifiedAlert) {
  harness.runtime.setAttempt(1, GetParam().attempt);
  RDPManager& manager = launch();
  ASSERT_TRUE(harness.waitForAlert());
  EXPECT_TRUE(harness.statusHistory.contains(GetParam().status));
  EXPECT_EQ(manager.alertTitle(), GetParam().title);
  EXPECT_FALSE(manager.isConnecting());
  EXPECT_FALSE(manager.isConnected());
  EXPECT_FALSE(manager.showLaunchOverlay());
  expectNoFurtherAttemptAfter(1);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, UnretriedFailureTest,
    ::testing::Values(
        // Not UTF-8: the text becomes "Unknown error", so "certificate" in it retries nothing.
        UnretriedCase{"invalid_utf8", FakeClientAttempt::exiting(2, "certificate \xff\xfe"),
                      QStringLiteral("Disconnected (code 2)"), QStringLiteral("Connection Failed")},
        UnretriedCase{"status_131_silent", FakeClientAttempt::exiting(131), QStringLiteral("Disconnected (code 131)"),
                      QStringLiteral("Connection Failed")},
        UnretriedCase{"logon_failure", FakeClientAttempt::exiting(5, "ERRCONNECT_LOGON_FAILURE"),
                      QStringLiteral("Disconnected (code 5)"), QStringLiteral("Login Failed")},
        // A client killed by a signal reports the signal number.
        UnretriedCase{"killed_by_sigsegv", FakeClientAttempt::killedBy(SIGSEGV, "Couldn't get socket"),
                      QStringLiteral("Disconnected (code 11)"), QStringLiteral("Server Unreachable")},
        UnretriedCase{"much_output_on_both_pipes",
                      [] {
                        FakeClientAttempt attempt = FakeClientAttempt::exiting(4, "\nERRCONNECT_ACCESS_DENIED\n");
                        attempt.noiseBytes = 2 * 1024 * 1024;
                        return attempt;
                      }(),
                      QStringLiteral("Disconnected (code 4)"), QStringLiteral("Access Denied")}),
    [](const ::testing::TestParamInfo<UnretriedCase>& info) { return std::string(info.param.name); });

TEST_F(SupervisionTest, ClientThatCannotStartShowsLaunchFailedAndNoSessionFollows) {
  harness.runtime.makeClientUnstartable();
  RDPManager& manager = launch();
  ASSERT_TRUE(harness.waitForAlert());
  EXPECT_EQ(manager.alertTitle(), QStringLiteral("Launch Failed"));
  EXPECT_EQ(manager.alertMessage(),
            QStringLiteral("Could not start the connection. Please reinstall Osku or contact support at "
                           "osku.test/support."));
  EXPECT_FALSE(manager.isConnecting());
  EXPECT_EQ(manager.rdpProcessID, std::nullopt);
  EXPECT_TRUE(log.lines().contains(QStringLiteral("FreeRDP launch failed: <private>")));
  testsupport::pumpEvents(1500ms);  // past the connected tick
  EXPECT_FALSE(harness.everConnected);
  EXPECT_FALSE(harness.statusHistory.contains(QStringLiteral("Launching remote session...")));
}

TEST_F(SupervisionTest, ToolsThatAreNotReadyAtTheBackgroundCheckRaiseSetupRequired) {
  RDPManager& manager = harness.manager();
  harness.fillValidInputs();
  // Ready when launch() looks, gone by the time the worker looks again.
  harness.runtime.setAttempt(1, FakeClientAttempt::running());
  manager.launch();
  QFile::remove(harness.runtime.clientPath());
  if (harness.runtime.attempts() > 0) GTEST_SKIP() << "the client started before it could be removed";
  ASSERT_TRUE(harness.waitForAlert());
  if (manager.alertTitle() == QLatin1String("Launch Failed")) GTEST_SKIP() << "the worker looked first";
  EXPECT_EQ(manager.alertTitle(), QStringLiteral("Setup Required"));
  EXPECT_EQ(manager.alertMessage(),
            QStringLiteral("Connection tools are not ready. Open Osku Setup from the first-launch wizard, or rebuild "
                           "the app with bundled runtime (see Extras/bundle_runtime.sh)."));
  EXPECT_FALSE(manager.isConnecting());
}

TEST_F(SupervisionTest, ClientExitingBeforeTheFirstTickIsNeverConnected) {
  platform::Timeouts::overrideForTests("session.windowWait", 4s);
  harness.runtime.setAttempt(1, FakeClientAttempt::exiting(0));
  RDPManager& manager = launch();
  ASSERT_TRUE(harness.waitForStatus(QStringLiteral("Session ended")));
  testsupport::pumpEvents(4500ms);  // the tick has come and gone
  EXPECT_FALSE(harness.everConnected);
  EXPECT_FALSE(harness.statusHistory.contains(QStringLiteral("Connected to Custom... as alice")));
  EXPECT_FALSE(manager.isConnecting());
  EXPECT_EQ(harness.toolbar.shows, 0);
}

TEST_F(SupervisionTest, RunningClientIsConnectedAtTheTickAndDisconnectEndsIt) {
  harness.runtime.setAttempt(1, FakeClientAttempt::running());
  RDPManager& manager = launch();
  ASSERT_TRUE(testsupport::waitUntil([&] { return manager.isConnected(); }, 20s));
  EXPECT_TRUE(harness.statusHistory.contains(QStringLiteral("Connected to Custom... as alice")));
  EXPECT_FALSE(manager.isConnecting());
  const auto pid = harness.runtime.processIdOf(1);
  ASSERT_TRUE(pid.has_value());
  EXPECT_EQ(manager.rdpProcessID, pid);
  EXPECT_EQ(manager.rdpWindow(), std::nullopt);  // the session window belongs to the client

  // "Disconnected" may be written, and then replaced by the directory's own
  // status line, while the client is still going: what counts is that it was written.
  const qsizetype statusesBefore = harness.statusHistory.size();
  manager.disconnect();
  ASSERT_TRUE(testsupport::waitUntil([&] { return !testsupport::processIsAlive(*pid); }, 20s));
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return harness.statusHistory.mid(statusesBefore).contains(QStringLiteral("Disconnected")); }, 20s));
  testsupport::pumpEvents(500ms);  // the client's own exit step has run as well
  // The exit of a client the user ended is no failure and no normal end.
  EXPECT_FALSE(harness.statusHistory.contains(QStringLiteral("Session ended")));
  EXPECT_FALSE(harness.statusSequenceContains({QStringLiteral("Disconnected"), QStringLiteral("Disconnected (code 15)")}));
  EXPECT_FALSE(manager.showAlert());
  EXPECT_FALSE(manager.isConnected());
  EXPECT_FALSE(manager.isConnecting());
  EXPECT_FALSE(harness.toolbar.shown);
  EXPECT_GE(harness.toolbar.dismissals, 1);
  EXPECT_EQ(harness.runtime.attempts(), 1);

  // The manual flag was used up by that exit: a later failure is reported again.
  harness.runtime.setAttempt(2, FakeClientAttempt::exiting(7, "timed out"));
  manager.showAlert = false;
  manager.launch();
  ASSERT_TRUE(harness.waitForAlert());
  EXPECT_EQ(manager.alertTitle(), QStringLiteral("Connection Timed Out"));
}

TEST_F(SupervisionTest, DisconnectWithoutAClientEndsAtOnce) {
  RDPManager& manager = harness.manager();
  harness.toolbar.shown = true;
  manager.disconnect();
  ASSERT_TRUE(harness.waitForStatus(QStringLiteral("Disconnected")));
  EXPECT_FALSE(harness.toolbar.shown);
  EXPECT_FALSE(manager.isConnecting());
  EXPECT_FALSE(manager.showAlert());

  // The next launch starts afresh: its failure is reported, not taken for the user's disconnect.
  harness.runtime.setAttempt(1, FakeClientAttempt::exiting(9, "ERRCONNECT_LOGON_FAILURE"));
  launch();
  ASSERT_TRUE(harness.waitForAlert());
  EXPECT_EQ(manager.alertTitle(), QStringLiteral("Login Failed"));
}

// One client at a time: a launch while one runs (also after Clear, which
// stops nothing) starts no second client, which nothing could end; once the
// client has ended, a launch starts the next one.
TEST_F(SupervisionTest, SecondLaunchWhileAClientRunsStartsNoSecondClient) {
  harness.runtime.setAttempt(1, FakeClientAttempt::runningUntilReleased(0));
  harness.runtime.setAttempt(2, FakeClientAttempt::running());
  RDPManager& manager = launch();
  ASSERT_TRUE(testsupport::waitUntil([&] { return manager.isConnected(); }, 20s));
  const auto first = harness.runtime.processIdOf(1);
  ASSERT_TRUE(first.has_value());

  manager.launch();
  manager.clearForm();
  EXPECT_TRUE(manager.isConnected()) << "Clear leaves the running session's state";
  harness.fillValidInputs();
  manager.launch();
  // A second client would have started by now.
  EXPECT_FALSE(testsupport::waitUntil([&] { return harness.runtime.processIdOf(2).has_value(); }, 3s));
  EXPECT_EQ(manager.rdpProcessID, first);
  EXPECT_TRUE(manager.isConnected());

  harness.runtime.release(1);
  ASSERT_TRUE(harness.waitForStatus(QStringLiteral("Session ended")));
  EXPECT_FALSE(manager.isConnected());

  manager.launch();
  ASSERT_TRUE(testsupport::waitUntil([&] { return harness.runtime.processIdOf(2).has_value(); }, 20s));
  const auto second = harness.runtime.processIdOf(2);
  ASSERT_TRUE(testsupport::waitUntil([&] { return manager.isConnected() && manager.rdpProcessID == second; }, 20s));
  manager.disconnect();
  EXPECT_TRUE(testsupport::waitUntil([&] { return !testsupport::processIsAlive(*second); }, 20s));
  EXPECT_TRUE(harness.waitForStatus(QStringLiteral("Disconnected")));
}

// Each attempt's window wait belongs to that attempt: the wait of an earlier
// attempt, still pending when a later one starts, must not mark the later one
// connected before its own wait is over.
struct LaterAttemptCase {
  const char* name;
  // Brings the first attempt to its end once its client runs; the second
  // attempt follows on its own (a retry) or from this step (a new launch).
  std::function<void(SessionHarness&)> endFirstAttempt;
  FakeClientAttempt first;
};

class LaterAttemptTest : public SupervisionTest, public ::testing::WithParamInterface<LaterAttemptCase> {};

TEST_P(LaterAttemptTest, IsConnectedOnlyAfterItsOwnWindowWait) {
  constexpr auto kWindowWait = 1500ms;
  platform::Timeouts::overrideForTests("session.windowWait", kWindowWait);
  harness.runtime.setAttempt(1, GetParam().first);
  harness.runtime.setAttempt(2, FakeClientAttempt::running());
  RDPManager& manager = harness.manager();
  QElapsedTimer clock;
  clock.start();
  qint64 latestStart = -1;
  qint64 connectedAt = -1;
  auto marks = manager.statusText.subscribe([&](const QString& text) {
    if (text == QLatin1String("Launching remote session...")) latestStart = clock.elapsed();
  });
  auto connected = manager.isConnected.subscribe([&](bool now) {
    if (now && connectedAt < 0) connectedAt = clock.elapsed();
  });
  launch();
  ASSERT_TRUE(testsupport::waitUntil([&] { return harness.runtime.processIdOf(1).has_value(); }, 20s));
  // Well inside the first attempt's wait.
  testsupport::pumpEvents(100ms);
  ASSERT_FALSE(manager.isConnected());
  GetParam().endFirstAttempt(harness);

  ASSERT_TRUE(testsupport::waitUntil([&] { return harness.runtime.processIdOf(2).has_value(); }, 20s))
      << harness.statusHistory.join(u',').toStdString();
  ASSERT_TRUE(testsupport::waitUntil([&] { return manager.isConnected(); }, 20s)) << manager.statusText().toStdString();
  EXPECT_EQ(manager.rdpProcessID, harness.runtime.processIdOf(2));
  // The wait is a timer to the millisecond, started after the status line is written.
  EXPECT_GE(connectedAt - latestStart, std::chrono::milliseconds(kWindowWait).count())
      << "connected " << connectedAt - latestStart << " ms after the second attempt's start";
  EXPECT_EQ(harness.runtime.attempts(), 2);
  manager.disconnect();
  EXPECT_TRUE(testsupport::waitUntil([&] { return !manager.hasSessionInFlight(); }, 20s));
}

INSTANTIATE_TEST_SUITE_P(
    Attempts, LaterAttemptTest,
    ::testing::Values(
        // End Session while the session is still connecting, then Launch at once.
        LaterAttemptCase{"end_session_then_launch",
                         [](SessionHarness& harness) {
                           RDPManager& manager = harness.manager();
                           manager.disconnect();
                           // Launch is offered again once End Session has been shown.
                           ASSERT_TRUE(testsupport::waitUntil([&] { return !manager.isConnecting(); }, 1s));
                           manager.launch();
                           ASSERT_TRUE(manager.isConnecting()) << "the press is taken";
                         },
                         FakeClientAttempt::closingSlowly(300)},
        // A first failure that comes late within its wait, then the certificate retry.
        LaterAttemptCase{"retry_after_a_late_failure",
                         [](SessionHarness& harness) {
                           testsupport::pumpEvents(300ms);
                           harness.runtime.release(1);
                         },
                         [] {
                           FakeClientAttempt attempt = FakeClientAttempt::runningUntilReleased(2);
                           attempt.errorOutput = "certificate verify failed";
                           return attempt;
                         }()}),
    [](const ::testing::TestParamInfo<LaterAttemptCase>& info) { return std::string(info.param.name); });

// A disconnect before the client has started withdraws the launch: no client
// starts behind the user's back.
TEST_F(SupervisionTest, DisconnectBeforeTheClientStartsStartsNone) {
  harness.runtime.setAttempt(1, FakeClientAttempt::running());
  RDPManager& manager = launch();
  ASSERT_TRUE(manager.isConnecting());
  manager.disconnect();
  EXPECT_FALSE(testsupport::waitUntil([&] { return harness.runtime.processIdOf(1).has_value(); }, 3s));
  EXPECT_FALSE(manager.isConnecting());
  EXPECT_FALSE(manager.isConnected());
}

}  // namespace
