/*
 * Starts an RDPManager from settings and a keychain item laid down beforehand, then checks what it
 * restores, what it writes back and what later edits store. Flags, user name, resolution and
 * client path go through UserDefaults and are read back right after the change. The password goes
 * through KeychainHelper to the secret service, so tests that restore or save one wait with
 * waitUntil, or end the writes with finishBeforeQuit. Stored values have to be in place before
 * RDPManager::create(), because that call both reads them and writes some back.
 */
#include "platform/settings/UserDefaults.h"
#include "platform/threading/WriteBehind.h"
#include "session/keyring/KeychainHelper.h"
#include "session/manager/RDPManager.h"
#include "support/GuiStalls.h"
#include "support/RuntimeFixture.h"
#include "support/SecretService.h"
#include "support/SecretServiceCalls.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

namespace ud = platform::UserDefaults;
using namespace std::chrono_literals;

namespace {

// libsecret keeps its bus connection for the life of the process: one
// secret service serves the whole program.
const bool kSecretService = testsupport::addSecretServiceEnvironment();

// Has to be the account the manager itself uses; with another name the tests would prepare and
// inspect an item it does not touch.
const QString kAccount = QStringLiteral("rdp_password");

class RDPManagerSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // missing service.
    ASSERT_TRUE(testsupport::secretServiceRuns()) << testsupport::secretServiceFailure().toStdString();
    // The service outlives a single test, so an item saved by an earlier one would otherwise still
    // be there and pass for a remembered password.
    KeychainHelper::remove(kAccount);
  }
  // As a member it is built before SetUp runs and outlives the test body, so it is in place for
  // every manager a test makes.
  testsupport::RuntimeSandbox box{platform::HostFacts::linux()};
};

TEST_F(RDPManagerSettingsTest, FirstRunStoresTheDefaultsItStartsWith) {
  auto manager = RDPManager::create();
  EXPECT_FALSE(manager->rememberUsername()) << "a missing flag reads false although the field starts true";
  EXPECT_FALSE(manager->rememberPassword());
  EXPECT_FALSE(manager->autoLaunch());
  EXPECT_TRUE(manager->enableSound());
  EXPECT_EQ(manager->resolution(), QStringLiteral("1280x1024"));
  EXPECT_EQ(manager->statusText(), QStringLiteral("Not connected"));
  EXPECT_EQ(manager->serverListMessage(), QStringLiteral("Enter Username and password to get available servers"));
  EXPECT_EQ(manager->selectedServer(), ServerEntry::custom());
  EXPECT_EQ(manager->news().size(), 3u);

  // A missing flag also reads false, so contains() is what proves that the start wrote it; the
  // value alone could not tell the two apart.
  EXPECT_TRUE(ud::contains(QStringLiteral("osku_remember_user")));
  EXPECT_FALSE(ud::boolValue(QStringLiteral("osku_remember_user")));
  EXPECT_TRUE(ud::contains(QStringLiteral("osku_remember_pass")));
  EXPECT_TRUE(ud::contains(QStringLiteral("osku_autolaunch")));
  EXPECT_FALSE(ud::contains(QStringLiteral("osku_username"))) << "not remembered: removed";
  EXPECT_EQ(ud::stringValue(QStringLiteral("osku_resolution")), QStringLiteral("1280x1024"));
  EXPECT_EQ(ud::stringValue(QStringLiteral("osku_freerdp_path")), manager->freerdpPath());
  // The start does not write these two keys. They appear after saveSettings(), as
  // SaveWritesEverySettingButChangesNothing checks.
  EXPECT_FALSE(ud::contains(QStringLiteral("osku_last_server")));
  EXPECT_FALSE(ud::contains(QStringLiteral("enableSound")));
}

TEST_F(RDPManagerSettingsTest, RestoresRememberedCredentialsAndWritesThemBack) {
  ud::setBool(QStringLiteral("osku_remember_user"), true);
  ud::setBool(QStringLiteral("osku_remember_pass"), true);
  ud::setString(QStringLiteral("osku_username"), QStringLiteral("alice"));
  // Present but empty, which differs from missing: a missing resolution gives 1280x1024, this one
  // must come back empty.
  ud::setString(QStringLiteral("osku_resolution"), QString());
  KeychainHelper::save(kAccount, QStringLiteral("s3cret"));

  auto manager = RDPManager::create();
  EXPECT_EQ(manager->username(), QStringLiteral("alice"));
  // The password comes once the secret service answered, off the GUI thread.
  EXPECT_TRUE(testsupport::waitUntil([&] { return manager->password() == QStringLiteral("s3cret"); }))
      << manager->password().toStdString();
  EXPECT_EQ(manager->resolution(), QString()) << "a stored resolution is taken unchecked";
  EXPECT_EQ(KeychainHelper::load(kAccount), QStringLiteral("s3cret"));
  EXPECT_EQ(ud::stringValue(QStringLiteral("osku_username")), QStringLiteral("alice"));
}

// The remember flag is left unset and so reads false. The item is therefore a leftover the start
// has to delete, and its value must not show up in the manager's password either.
TEST_F(RDPManagerSettingsTest, KeychainItemIsDeletedAtStartWhenThePasswordIsNotRemembered) {
  KeychainHelper::save(kAccount, QStringLiteral("left-over"));
  auto manager = RDPManager::create();
  EXPECT_TRUE(manager->password().isEmpty());
  EXPECT_FALSE(KeychainHelper::load(kAccount).has_value());
}

// Tells an empty item from no item. SetUp removed the item, so load() gives no value until the
// manager writes one back, and that one must hold an empty string.
TEST_F(RDPManagerSettingsTest, RememberedEmptyPasswordIsWrittenBackAsAnEmptyItem) {
  ud::setBool(QStringLiteral("osku_remember_pass"), true);
  auto manager = RDPManager::create();
  // Written back once the secret service has answered that it holds none.
  ASSERT_TRUE(testsupport::waitUntil([] { return KeychainHelper::load(kAccount).has_value(); }));
  const auto stored = KeychainHelper::load(kAccount);
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(stored->isEmpty());

  manager->password = QStringLiteral("typed");
  EXPECT_TRUE(testsupport::waitUntil([] { return KeychainHelper::load(kAccount) == QStringLiteral("typed"); }))
      << "a change reaches the item once typing pauses";
  manager->clearForm();
  // An optional without a value does not equal QString(), while an empty string does, so this wait
  // fails if clearForm deletes the item instead of emptying it.
  EXPECT_TRUE(testsupport::waitUntil([] { return KeychainHelper::load(kAccount) == QString(); }))
      << "clearForm leaves an empty item when the password is remembered";
}

TEST_F(RDPManagerSettingsTest, TypingAPasswordSavesOnlyTheValueTypedWhenTypingPauses) {
  ud::setBool(QStringLiteral("osku_remember_pass"), true);
  KeychainHelper::save(kAccount, QStringLiteral("password before"));
  auto manager = RDPManager::create();
  ASSERT_TRUE(testsupport::waitUntil([&] { return manager->password() == QStringLiteral("password before"); }));
  testsupport::pumpEvents(1500ms);  // what the start writes back is written

  // Watching begins after the start's own write-back has had time to go out; that save would
  // otherwise be counted and make the total 2.
  testsupport::SecretServiceCalls calls;
  ASSERT_TRUE(calls.isWatching());
  // Select all and BackSpace, then a new password key by key.
  const QString typed = QStringLiteral("twelve-chars");
  testsupport::StallRecorder stalls;
  const qint64 typingStarted = stalls.now();
  // Emptying the field is a change of its own, and one that must not reach the service as a save
  // or as a removal.
  manager->password = QString();
  // Goes through "t", "tw" and so on to all 12 characters, one every 40 ms or so. The condition
  // passed to runUntil stays false, so each call runs the event loop for its full time and a save
  // timer that is too short gets its chance to fire between keys.
  for (qsizetype length = 1; length <= typed.size(); ++length) {
    testsupport::runUntil([] { return false; }, 40ms);
    manager->password = typed.left(length);
  }
  testsupport::runUntil([] { return false; }, 1s);
  std::printf("typing and the save after its pause held the GUI thread at most %lld ms\n",
              static_cast<long long>(stalls.longestStallBetween(typingStarted, stalls.now())));
  EXPECT_TRUE(testsupport::waitUntil([&] { return KeychainHelper::load(kAccount) == typed; }));
  // load() can answer from a save still on its way, so a match does not end the test. The extra
  // second lets a late or repeated save show up in the count.
  testsupport::pumpEvents(1s);
  EXPECT_EQ(calls.saves(), 1) << "values typed on the way were sent to the secret service";
  EXPECT_EQ(calls.removals(), 0);
}

// The password is typed while its flag is off, so it is not saved, and ticking the box afterwards
// does not save it either. Compare the next test, where unticking does remove a stored password.
TEST_F(RDPManagerSettingsTest, TurningRememberFlagsOnOrOffWritesOnlyTheFlag) {
  ud::setBool(QStringLiteral("osku_remember_user"), true);
  ud::setString(QStringLiteral("osku_username"), QStringLiteral("bob"));
  auto manager = RDPManager::create();
  manager->password = QStringLiteral("pw");

  manager->rememberPassword = true;
  EXPECT_TRUE(ud::boolValue(QStringLiteral("osku_remember_pass")));
  EXPECT_FALSE(KeychainHelper::load(kAccount).has_value()) << "the item waits for the next password change";

  // Unticking leaves the stored "bob" alone. The key goes with the next change of the name:
  // setting "bob2" removes it rather than storing the new name.
  manager->rememberUsername = false;
  EXPECT_EQ(ud::stringValue(QStringLiteral("osku_username")), QStringLiteral("bob"));
  manager->username = QStringLiteral("bob2");
  EXPECT_FALSE(ud::contains(QStringLiteral("osku_username")));
}

TEST_F(RDPManagerSettingsTest, UntickingRememberPasswordRemovesTheStoredPasswordBeforeTheQuit) {
  // A user who unticks the box and quits has asked for the password to be
  // forgotten, whether or not a password typed just before waits to be saved.
  struct Case {
    const char* name;
    // No value means the password is left as restored, so no edit is waiting when the box is
    // unticked.
    std::optional<QString> typedBefore;
  };
  for (const Case& untick : {Case{"nothing typed", std::nullopt}, Case{"typed just before", QStringLiteral("typed")}}) {
    SCOPED_TRACE(untick.name);
    ud::setBool(QStringLiteral("osku_remember_pass"), true);
    KeychainHelper::save(kAccount, QStringLiteral("remembered"));
    auto manager = RDPManager::create();
    // The stored password has to arrive first, so that the untick meets a manager that holds a
    // remembered password in both cases.
    ASSERT_TRUE(testsupport::waitUntil([&] { return manager->password() == QStringLiteral("remembered"); }));
    if (untick.typedBefore) manager->password = *untick.typedBefore;

    // In the second case the save of "typed" is still waiting for typing to pause. The untick must
    // cancel it as well as remove the item, or the quit would write the password back.
    manager->rememberPassword = false;
    platform::WriteBehind::finishBeforeQuit();
    // The message is evaluated only when the expectation fails, so the optional is not
    // dereferenced when the item is gone.
    EXPECT_FALSE(KeychainHelper::load(kAccount).has_value()) << KeychainHelper::load(kAccount)->toStdString();
    EXPECT_FALSE(ud::boolValue(QStringLiteral("osku_remember_pass")));
  }
}

TEST_F(RDPManagerSettingsTest, StoredClientPathOutsideTheAllowedFoldersIsReplacedAndWrittenBack) {
  const QString outside = box.home() + QStringLiteral("/tools/xfreerdp");
  box.addExecutable(outside);
  // Both clients exist and are executable, so the stored path is turned down for its folder and
  // not for a missing file.
  box.addExecutable(box.system(QStringLiteral("/usr/bin/xfreerdp")));
  box.setMode(QStringLiteral("system"));
  ud::setString(QStringLiteral("osku_freerdp_path"), outside);

  auto manager = RDPManager::create();
  EXPECT_EQ(manager->freerdpPath(), box.system(QStringLiteral("/usr/bin/xfreerdp")));
  EXPECT_EQ(ud::stringValue(QStringLiteral("osku_freerdp_path")), box.system(QStringLiteral("/usr/bin/xfreerdp")));
}

TEST_F(RDPManagerSettingsTest, StoredClientPathInsideTheAllowedFoldersIsKept) {
  const QString allowed = box.system(QStringLiteral("/opt/local/bin/xfreerdp"));
  box.addExecutable(allowed);
  box.addExecutable(box.system(QStringLiteral("/usr/bin/xfreerdp")));
  // The two leading spaces check that the folder test tolerates them and that the accepted path is
  // not rewritten in trimmed form.
  ud::setString(QStringLiteral("osku_freerdp_path"), QStringLiteral("  ") + allowed);
  auto manager = RDPManager::create();
  EXPECT_EQ(manager->freerdpPath(), QStringLiteral("  ") + allowed) << "kept as stored";
}

TEST_F(RDPManagerSettingsTest, SaveWritesEverySettingButChangesNothing) {
  auto manager = RDPManager::create();
  manager->enableSound = false;
  manager->selectedServer = ServerEntry{QStringLiteral("Paris"), QStringLiteral("10.0.0.1"), 4300, 48.8, 2.3};
  manager->saveSettings();
  EXPECT_FALSE(ud::boolValue(QStringLiteral("enableSound")));
  // Needed beside the check above, since boolValue() would read false for a key that was not
  // written at all.
  EXPECT_TRUE(ud::contains(QStringLiteral("enableSound")));
  EXPECT_EQ(ud::stringValue(QStringLiteral("osku_last_server")), QStringLiteral("Paris"));

  // Written, never read back: the next start has sound on and the Custom entry.
  auto next = RDPManager::create();
  EXPECT_TRUE(next->enableSound());
  EXPECT_EQ(next->selectedServer(), ServerEntry::custom());
}

TEST_F(RDPManagerSettingsTest, ResetRestoresResolutionSoundAndClientPath) {
  auto manager = RDPManager::create();
  manager->resolution = QStringLiteral("800x600");
  manager->enableSound = false;
  manager->freerdpPath = QStringLiteral("/elsewhere");
  manager->resetSettings();
  EXPECT_EQ(manager->resolution(), QStringLiteral("1280x1024"));
  EXPECT_TRUE(manager->enableSound());
  // Reset goes to the client under the installed root, whatever path was set before; "/elsewhere"
  // is dropped without being looked for here.
  EXPECT_EQ(manager->freerdpPath(), box.installedRoot() + QStringLiteral("/bin/xfreerdp"));
  EXPECT_EQ(ud::stringValue(QStringLiteral("osku_resolution")), QStringLiteral("1280x1024"));
}

TEST_F(RDPManagerSettingsTest, ClearFormEmptiesCredentialsAndStatus) {
  // Only the user name is remembered, so one call shows both outcomes: the name's key stays with
  // an empty value, while the password has no item at all.
  ud::setBool(QStringLiteral("osku_remember_user"), true);
  auto manager = RDPManager::create();
  manager->username = QStringLiteral("carol");
  manager->password = QStringLiteral("pw");
  manager->customIP = QStringLiteral("10.1.1.1");
  manager->statusText = QStringLiteral("Connected");
  manager->clearForm();
  EXPECT_TRUE(manager->username().isEmpty());
  EXPECT_TRUE(manager->password().isEmpty());
  EXPECT_TRUE(manager->customIP().isEmpty());
  EXPECT_EQ(manager->statusText(), QStringLiteral("Not connected"));
  EXPECT_EQ(ud::stringValue(QStringLiteral("osku_username")), QString()) << "remembered: stored empty";
  EXPECT_FALSE(KeychainHelper::load(kAccount).has_value());
}

// There is one alert and no queue: the second call overwrites title and message together, and the
// first error is not shown again later.
TEST_F(RDPManagerSettingsTest, SecondErrorReplacesTheFirst) {
  auto manager = RDPManager::create();
  manager->showError(QStringLiteral("First"), QStringLiteral("one"));
  manager->showError(QStringLiteral("Second"), QStringLiteral("two"));
  EXPECT_TRUE(manager->showAlert());
  EXPECT_EQ(manager->alertTitle(), QStringLiteral("Second"));
  EXPECT_EQ(manager->alertMessage(), QStringLiteral("two"));
}

// The auto-launch is visible through launch(): with no connection tools in
// this sandbox its on-demand setup fails and raises the setup wizard.
TEST_F(RDPManagerSettingsTest, AutoLaunchRunsAboutSixHundredMillisecondsAfterStartWithBothCredentials) {
  ud::setBool(QStringLiteral("osku_autolaunch"), true);
  ud::setBool(QStringLiteral("osku_remember_user"), true);
  ud::setBool(QStringLiteral("osku_remember_pass"), true);
  ud::setString(QStringLiteral("osku_username"), QStringLiteral("erin"));
  KeychainHelper::save(kAccount, QStringLiteral("pw"));

  // The delay is armed during construction, so a clock started before it
  // reads at least the delay however slowly the run goes.
  QElapsedTimer beforeConstruction;
  beforeConstruction.start();
  auto manager = RDPManager::create();
  std::optional<qint64> raisedAt;
  // A subscription also delivers the current value at once. That false is ignored here, and the
  // test on raisedAt keeps the time of the first true.
  const platform::Subscription watch = manager->needsConnectionSetup.subscribe([&](bool needed) {
    if (needed && !raisedAt) raisedAt = beforeConstruction.elapsed();
  });
  EXPECT_FALSE(manager->needsConnectionSetup());
  ASSERT_TRUE(testsupport::waitUntil([&] { return raisedAt.has_value(); }, std::chrono::seconds(5)));
  // Only a lower bound is checked. If the delay were armed 30 ms into construction, the clock
  // would read at least 630, so a slow machine cannot fail this.
  EXPECT_GE(*raisedAt, 600) << "not before 0.6 s";
}

// The name and its flag are stored but osku_remember_pass is not, so the manager starts without a
// password and must not launch.
TEST_F(RDPManagerSettingsTest, AutoLaunchNeedsARememberedPasswordToo) {
  ud::setBool(QStringLiteral("osku_autolaunch"), true);
  ud::setBool(QStringLiteral("osku_remember_user"), true);
  ud::setString(QStringLiteral("osku_username"), QStringLiteral("erin"));

  auto manager = RDPManager::create();
  // Well past the 600 ms delay, so a launch that was wrongly armed would have raised the setup
  // wizard by now.
  testsupport::pumpEvents(std::chrono::milliseconds(1500));
  EXPECT_FALSE(manager->needsConnectionSetup());
  // The skipped launch must not switch the setting off.
  EXPECT_TRUE(manager->autoLaunch());
}

}  // namespace
