/*
 * Drives RDPManager::launch() through a SessionHarness whose fake runtime plays scripted clients
 * and records their starts, then checks what the manager shows, what is stored and what the client
 * receives. A test scripts the client's attempt, fills valid inputs, changes what its case is
 * about and calls launch(). Alerts from the input checks and stored settings are there when
 * launch() returns, so they are compared at once. The client's run, the setup pass and the launch
 * overlay go on afterwards and need the event loop, so tests wait for them.
 */
#include "platform/settings/UserDefaults.h"
#include "platform/system/HostFacts.h"
#include "support/launch/SessionHarness.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

namespace {

using namespace std::chrono_literals;
using platform::UserDefaults::boolValue;
using platform::UserDefaults::stringValue;
using testsupport::FakeClientAttempt;
using testsupport::SessionHarness;

struct AlertCase {
  const char* name;
  // Runs after the valid inputs are in place, so a case spoils just the fields it names and the
  // other checks would pass.
  std::function<void(RDPManager&)> prepare;
  QString title;
  QString message;
};

class LaunchAlertTest : public ::testing::TestWithParam<AlertCase> {};

// A refused launch must leave no trace: besides the alert, the status line, the overlay, the
// connecting state and the stored last server are all compared with a manager that was never asked
// to launch.
TEST_P(LaunchAlertTest, FirstFailingCheckRaisesItsAlertAndNothingIsStored) {
  SessionHarness harness;
  RDPManager& manager = harness.manager();
  harness.fillValidInputs();
  manager.rememberUsername = true;
  // Cleared first, so that finding the key afterwards can only mean that this launch wrote it.
  platform::UserDefaults::remove(QStringLiteral("osku_last_server"));
  GetParam().prepare(manager);
  // Taken after the case's changes, so a status they might cause is not blamed on launch().
  const QString statusBefore = manager.statusText();

  manager.launch();

  EXPECT_TRUE(manager.showAlert());
  EXPECT_EQ(manager.alertTitle(), GetParam().title);
  EXPECT_EQ(manager.alertMessage(), GetParam().message);
  EXPECT_FALSE(manager.isConnecting());
  EXPECT_FALSE(manager.showLaunchOverlay());
  EXPECT_EQ(manager.statusText(), statusBefore);
  EXPECT_FALSE(platform::UserDefaults::contains(QStringLiteral("osku_last_server")));
  EXPECT_FALSE(manager.needsConnectionSetup());
  // A client start could still be queued when launch() returns; turning the event loop for a while
  // gives it time to show up in the count.
  testsupport::pumpEvents(300ms);
  EXPECT_EQ(harness.runtime.attempts(), 0);
}

const QString kInvalidAddressMessage = QStringLiteral(
    "Please enter a valid IPv4 address, IPv6 address, or hostname (e.g. 192.0.2.10 or rdp.example.test).");

// The limit counts bytes of UTF-8, not characters: 256 times U+00E9, at two bytes each, makes 512
// and is one byte too long.
const QString kInvalidPasswordMessage = QStringLiteral(
    "The connection client cannot take this password. Please enter a password on one line, at most 511 bytes long.");

// The cases pin the order of the checks: user name present, password present, password usable,
// server present, address valid. Where a case breaks several fields, the alert of the earliest
// check is expected; a carriage return in the password together with an empty address gives
// "Invalid Password", not "Missing Server".
INSTANTIATE_TEST_SUITE_P(
    InOrder, LaunchAlertTest,
    ::testing::Values(
        AlertCase{"everything empty",
                  [](RDPManager& m) {
                    m.username = QString();
                    m.password = QString();
                    m.customIP = QString();
                  },
                  QStringLiteral("Missing Username"), QStringLiteral("Please enter a username.")},
        AlertCase{"password and address empty",
                  [](RDPManager& m) {
                    m.password = QString();
                    m.customIP = QString();
                  },
                  QStringLiteral("Missing Password"), QStringLiteral("Please enter a password.")},
        AlertCase{"a user name of spaces passes its check",
                  [](RDPManager& m) {
                    // Spaces count as a user name, so the check does not trim. The empty password
                    // is there to show that the launch got as far as the next check.
                    m.username = QStringLiteral("   ");
                    m.password = QString();
                  },
                  QStringLiteral("Missing Password"), QStringLiteral("Please enter a password.")},
        AlertCase{"password with a line feed",
                  [](RDPManager& m) { m.password = QStringLiteral("first line\nsecond line"); },
                  QStringLiteral("Invalid Password"), kInvalidPasswordMessage},
        AlertCase{"password with a carriage return and no address",
                  [](RDPManager& m) {
                    m.password = QStringLiteral("pass\rword");
                    m.customIP = QString();
                  },
                  QStringLiteral("Invalid Password"), kInvalidPasswordMessage},
        AlertCase{"password longer than the client reads",
                  [](RDPManager& m) { m.password = QString(256, QChar(0x00e9)); },  // 512 bytes of UTF-8
                  QStringLiteral("Invalid Password"), kInvalidPasswordMessage},
        AlertCase{"custom entry without address",
                  [](RDPManager& m) { m.customIP = QString(); }, QStringLiteral("Missing Server"),
                  QStringLiteral("Please select a server or enter a custom IP.")},
        AlertCase{"custom address typed as the placeholder",
                  [](RDPManager& m) { m.customIP = QStringLiteral("<server>"); }, QStringLiteral("Missing Server"),
                  QStringLiteral("Please select a server or enter a custom IP.")},
        AlertCase{"directory entry without address",
                  [](RDPManager& m) {
                    // The address check for a missing server also covers directory entries: a name
                    // and a port without an address are not enough.
                    m.selectedServer = ServerEntry{QStringLiteral("Frankfurt"), QString(), 4300, 0, 0};
                  },
                  QStringLiteral("Missing Server"), QStringLiteral("Please select a server or enter a custom IP.")},
        AlertCase{"custom host name without a dot",
                  [](RDPManager& m) { m.customIP = QStringLiteral("localhost"); },
                  QStringLiteral("Invalid Server Address"), kInvalidAddressMessage},
        AlertCase{"custom IPv4 above 255",
                  [](RDPManager& m) { m.customIP = QStringLiteral("10.0.0.256"); },
                  QStringLiteral("Invalid Server Address"), kInvalidAddressMessage}),
    [](const ::testing::TestParamInfo<AlertCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so "custom
      // IPv4 above 255" becomes custom_IPv4_above_255. Two case names must not differ merely in
      // the characters replaced here, since the results have to be unique.
      std::string name = info.param.name;
      for (char& c : name) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(LaunchClientPathTest, ClientOutsideTheAllowedFoldersRaisesConnectionError) {
  SessionHarness harness;
  // System mode with a system client that lies outside every allowed folder.
  QTemporaryDir host;
  platform::HostFacts facts = platform::HostFacts::linux().rebased(host.path());
  const QString foreignClient = host.path() + QStringLiteral("/elsewhere/xfreerdp");
  // With this as the sole candidate, the lookup has no allowed client to fall back on.
  facts.systemClientCandidates = {foreignClient};
  testsupport::writeFile(foreignClient, "#!/bin/sh\n", true);
  testsupport::writeFile(facts.systemDisplayServerExecutables.first(), "#!/bin/sh\n", true);
  // The facts are completed before they become the active ones, and both they and the runtime mode
  // are in place before the manager is used.
  platform::HostFacts::setActiveForTests(facts);
  platform::UserDefaults::setString(QStringLiteral("osku_runtime_mode"), QStringLiteral("system"));
  // The desktop display the system mode draws on.
  testsupport::ScopedEnvironment environment;
  testsupport::useHostDisplay(environment, QStringLiteral("localhost:12.0"), QStringLiteral("/desktop/cookie"));

  RDPManager& manager = harness.manager();
  harness.fillValidInputs();
  manager.launch();

  // The path shows that the client was found and then refused for its location. The alert still
  // speaks of a client that could not be located, as the user sees one message for both.
  EXPECT_EQ(manager.freerdpPath(), foreignClient);
  EXPECT_EQ(manager.alertTitle(), QStringLiteral("Connection Error"));
  EXPECT_EQ(manager.alertMessage(),
            QStringLiteral("Could not locate the connection client. Please reinstall Osku from maker.test."));
  EXPECT_FALSE(manager.isConnecting());
  EXPECT_FALSE(platform::UserDefaults::contains(QStringLiteral("osku_last_server")));
}

TEST(LaunchSetupTest, FailedOnDemandSetupRaisesTheWizardInsteadOfAnAlert) {
  SessionHarness harness;
  // No installed runtime and no runtime among the resources: the setup pass fails.
  QFile::remove(harness.runtime.clientPath());
  QTemporaryDir emptyResources;
  // Kept for the restore below, because the environment belongs to the whole process and later
  // tests read it too.
  const QByteArray previousResources = qgetenv("OSKU_RESOURCES_DIR");
  qputenv("OSKU_RESOURCES_DIR", emptyResources.path().toUtf8());

  RDPManager& manager = harness.manager();
  harness.fillValidInputs();
  manager.launch();
  // The pass runs off the GUI thread and says so meanwhile.
  EXPECT_EQ(manager.statusText().toStdString(), "Setup in progress\u2026");
  // Must stay a non-fatal check: a fatal one would leave the test before the resources variable is
  // restored. The wait also keeps the empty folder in force until the pass has failed, since the
  // pass runs on another thread.
  EXPECT_TRUE(testsupport::waitUntil([&] { return manager.needsConnectionSetup(); }));

  qputenv("OSKU_RESOURCES_DIR", previousResources);
  EXPECT_TRUE(manager.needsConnectionSetup());
  EXPECT_FALSE(manager.showAlert());
  EXPECT_FALSE(manager.isConnecting());
  // The progress text must not outlive the pass, and the failed pass must not be recorded as a
  // completed setup, or as a launch to the last server.
  EXPECT_EQ(manager.statusText(), QStringLiteral("Not connected"));
  EXPECT_FALSE(platform::UserDefaults::contains(QStringLiteral("osku_setup_complete")));
  EXPECT_FALSE(platform::UserDefaults::contains(QStringLiteral("osku_last_server")));
}

struct ArgumentCase {
  const char* name;
  ServerEntry server;
  QString customIP;
  bool sound;
  // The complete argument list in order; the comparison fails on an extra, missing or moved
  // argument.
  QStringList expected;
};

class LaunchArgumentsTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(LaunchArgumentsTest, ClientReceivesTheListAsSeparateArguments) {
  const ArgumentCase& c = GetParam();
  SessionHarness harness;
  harness.runtime.setAttempt(1, FakeClientAttempt::exiting(0));
  RDPManager& manager = harness.manager();
  harness.fillValidInputs();
  // Spaces, a semicolon, a command substitution and backticks would each be acted on by a shell.
  // If one were involved, the file named here would appear or the text would arrive changed.
  manager.password = QStringLiteral("pa ss; $(touch /tmp/osku-pwned) `id`");
  manager.resolution = QStringLiteral("1600x900");
  manager.selectedServer = c.server;
  manager.customIP = c.customIP;
  manager.enableSound = c.sound;

  manager.launch();
  // The client's recorded arguments and input are read only after it has ended, when they are
  // complete.
  ASSERT_TRUE(harness.waitForStatus(QStringLiteral("Session ended")));

  ASSERT_EQ(harness.runtime.attempts(), 1);
  EXPECT_EQ(harness.runtime.argumentsOf(1), c.expected);
  // The password travels on standard input, closed by one line feed, and is absent from the
  // expected arguments. That line feed is why a password with a line break of its own is refused
  // elsewhere.
  EXPECT_EQ(harness.runtime.standardInputOf(1), QStringLiteral("pa ss; $(touch /tmp/osku-pwned) `id`\n"));
  EXPECT_FALSE(manager.showAlert());
  EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/osku-pwned")));  // no shell ever saw the password
}

// Follows the address argument in each list, and the sound switch comes after it. The values are
// those the test sets: the user name from the harness's valid inputs and the resolution 1600x900.
const QStringList kCommonTail{QStringLiteral("/u:alice"), QStringLiteral("/from-stdin:force"),
                              QStringLiteral("/size:1600x900"), QStringLiteral("+clipboard"),
                              QStringLiteral("/title:Osku")};

// The address argument joins address and port without changing either: "::1" with 4300 gives
// "/v:::1:4300", without brackets, and spaces around a typed address stay. A custom entry uses
// port 4300, while the directory entry brings its own 4301. Its name lab_host has no dot, which
// would be refused if it were typed.
INSTANTIATE_TEST_SUITE_P(
    Lists, LaunchArgumentsTest,
    ::testing::Values(
        ArgumentCase{"custom_ipv4_with_sound", ServerEntry::custom(), QStringLiteral("127.0.0.1"), true,
                     QStringList{QStringLiteral("/v:127.0.0.1:4300")} + kCommonTail +
                         QStringList{QStringLiteral("/sound")}},
        ArgumentCase{"custom_ipv4_without_sound", ServerEntry::custom(), QStringLiteral("127.0.0.1"), false,
                     QStringList{QStringLiteral("/v:127.0.0.1:4300")} + kCommonTail},
        ArgumentCase{"custom_ipv4_with_surrounding_spaces_kept", ServerEntry::custom(),
                     QStringLiteral(" 127.0.0.1 "), false,
                     QStringList{QStringLiteral("/v: 127.0.0.1 :4300")} + kCommonTail},
        ArgumentCase{"custom_ipv6_typed_without_brackets", ServerEntry::custom(), QStringLiteral("::1"), false,
                     QStringList{QStringLiteral("/v:::1:4300")} + kCommonTail},
        ArgumentCase{"directory_entry_is_not_validated",
                     ServerEntry{QStringLiteral("Lab"), QStringLiteral("lab_host"), 4301, 0, 0}, QString(), false,
                     QStringList{QStringLiteral("/v:lab_host:4301")} + kCommonTail}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

TEST(LaunchSettingsTest, SuccessfulLaunchStoresWhatTheSettingsSayAndShowsProgress) {
  for (const bool remember : {true, false}) {
    SCOPED_TRACE(remember ? "user name remembered" : "user name not remembered");
    SessionHarness harness;
    harness.runtime.setAttempt(1, FakeClientAttempt::exiting(0));
    RDPManager& manager = harness.manager();
    manager.rememberUsername = remember;
    harness.fillValidInputs();
    // Planted after the inputs are filled, so only launch() can replace it. With remembering off,
    // the old value has to survive: the launch neither writes nor deletes it.
    platform::UserDefaults::setString(QStringLiteral("osku_username"), QStringLiteral("stale"));

    manager.launch();

    EXPECT_EQ(stringValue(QStringLiteral("osku_username")),
              remember ? std::optional(SessionHarness::kUser) : std::optional(QStringLiteral("stale")));
    EXPECT_EQ(stringValue(QStringLiteral("osku_last_server")), std::optional(QStringLiteral("Custom...")));
    // Six dots are right: the entry's name "Custom..." ends in three and the status text adds
    // three more.
    EXPECT_EQ(manager.statusText(), QStringLiteral("Connecting to Custom......"));
    EXPECT_TRUE(manager.isConnecting());
    EXPECT_TRUE(manager.showLaunchOverlay());
    EXPECT_FALSE(manager.showAlert());
    EXPECT_EQ(stringValue(QStringLiteral("osku_freerdp_path")), std::optional(harness.runtime.clientPath()));
    // Lets the client finish before the harness goes out of scope and the next round builds a new
    // one.
    EXPECT_TRUE(harness.waitForStatus(QStringLiteral("Session ended")));
  }
}

TEST(LaunchSettingsTest, RememberedPasswordLaunchGoesAheadWithoutASecretService) {
  // Without a secret service the keychain is a silent no-op; the launch must not stall on it.
  SessionHarness harness;
  harness.runtime.setAttempt(1, FakeClientAttempt::exiting(0));
  RDPManager& manager = harness.manager();
  manager.rememberPassword = true;
  harness.fillValidInputs();
  manager.launch();
  // The choice to remember is stored even though the password itself has nowhere to go.
  EXPECT_TRUE(boolValue(QStringLiteral("osku_remember_pass")));
  EXPECT_TRUE(harness.waitForStatus(QStringLiteral("Session ended")));
}

TEST(LaunchOverlayTest, OverlayEndsOnItsOwnAndHandsOverTheToolbarOnceConnected) {
  SessionHarness harness;
  // This client runs until it is told to end, so the connection cannot drop while the overlay
  // plays.
  harness.runtime.setAttempt(1, FakeClientAttempt::running());
  RDPManager& manager = harness.manager();
  harness.fillValidInputs();

  manager.launch();
  ASSERT_TRUE(testsupport::waitUntil([&] { return manager.isConnected(); }, 20s));
  // Connected while the animation still plays: the toolbar waits for its end,
  // built ahead for this manager since its client started.
  EXPECT_TRUE(manager.showLaunchOverlay());
  EXPECT_EQ(harness.toolbar.shows, 0);
  EXPECT_EQ(harness.toolbar.preparations, 1);
  // Compares the object behind the weak reference, so a toolbar prepared for another manager, or
  // for one already destroyed, fails.
  EXPECT_EQ(harness.toolbar.preparedFor.lock().get(), &manager);

  ASSERT_TRUE(testsupport::waitUntil([&] { return !manager.showLaunchOverlay(); }, 30s));
  // Exactly one show, counted from zero above, ties the opening of the toolbar to the end of the
  // overlay and not to the moment of connecting.
  EXPECT_EQ(harness.toolbar.shows, 1);
  EXPECT_TRUE(harness.toolbar.shown);

  manager.disconnect();
  EXPECT_TRUE(harness.waitForStatus(QStringLiteral("Disconnected")));
}

TEST(LaunchOverlayTest, DisconnectBeforeTheOverlayEndsKeepsTheToolbarClosed) {
  SessionHarness harness;
  harness.runtime.setAttempt(1, FakeClientAttempt::running());
  RDPManager& manager = harness.manager();
  harness.fillValidInputs();

  manager.launch();
  ASSERT_TRUE(testsupport::waitUntil([&] { return manager.isConnected(); }, 20s));
  // Falls after the connection but before the overlay has ended on its own, the stretch in which
  // the toolbar is prepared but not yet shown.
  manager.disconnect();
  ASSERT_TRUE(harness.waitForStatus(QStringLiteral("Disconnected")));
  EXPECT_FALSE(manager.showLaunchOverlay());
  // Well past the animation's own end: nothing reopens.
  testsupport::pumpEvents(6s);
  // An end-of-overlay step left pending by the disconnect would raise this count during the wait.
  EXPECT_EQ(harness.toolbar.shows, 0);
  EXPECT_FALSE(manager.isConnected());
}

}  // namespace
