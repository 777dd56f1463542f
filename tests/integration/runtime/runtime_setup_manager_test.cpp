/*
 * Drives SetupManager through whole passes on a prepared fixture and checks what an observer sees:
 * step statuses and messages, the failure text, the stored completion flag and the log. run()
 * returns while the pass is still going, so the tests wait for isRunning() to turn false before
 * they read the outcome. StatusHistory records the published steps and LogCapture takes over the
 * process-wide Qt message handler; both have to be in place before run() to miss nothing.
 */
#include "runtime/SetupManager.h"

#include "platform/files/FileTests.h"
#include "platform/settings/UserDefaults.h"
#include "platform/threading/MainThread.h"
#include "platform/time/Timeouts.h"
#include "runtime/RuntimeSetupSteps.h"
#include "support/RuntimeSetupFixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <mutex>

using namespace std::chrono_literals;

namespace {

// Only the first paragraph of the failure text; the help follows after a blank line, so the test
// compares a prefix.
const QString kNoClient = QStringLiteral(
    "This build does not include connection tools yet. Rebuild the app after bundling (see below).");

struct LogEntry {
  QtMsgType type;
  QString category;
  QString text;
};

// Collects the log lines written while it lives.
class LogCapture {
 public:
  // The store is static and outlives a capture, so it is emptied before the handler goes in;
  // otherwise lines of an earlier test would be counted here. The inner scope gives the lock back
  // before Qt's handler is touched.
  LogCapture() {
    {
      std::lock_guard lock(mutex());
      store().clear();
    }
    previous_ = qInstallMessageHandler(&LogCapture::handle);
  }
  // Puts back the handler found at construction, so nested captures have to end in reverse order.
  // Messages are not passed on to that handler while the capture lives.
  ~LogCapture() { qInstallMessageHandler(previous_); }
  // A copy would restore the previous handler a second time, possibly over one installed since.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Returns copies, so the caller can read them without the lock while other threads go on
  // logging.
  static std::vector<LogEntry> entries(const QString& category) {
    std::lock_guard lock(mutex());
    std::vector<LogEntry> found;
    for (const LogEntry& entry : store()) {
      if (entry.category == category) found.push_back(entry);
    }
    return found;
  }

 private:
  // Qt calls this on whichever thread logs, the pass's own included, hence the lock. It is static
  // because Qt takes a plain function pointer.
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::lock_guard lock(mutex());
    store().push_back({type, QString::fromUtf8(context.category), text});
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<LogEntry>& store() {
    static std::vector<LogEntry> entries;
    return entries;
  }
  QtMessageHandler previous_ = nullptr;
};

std::vector<StepStatus> statuses(const SetupManager& model) {
  std::vector<StepStatus> result;
  for (const auto& item : model.steps()) result.push_back(item.status);
  return result;
}

std::vector<QString> messages(const SetupManager& model) {
  std::vector<QString> result;
  for (const auto& item : model.steps()) result.push_back(item.message);
  return result;
}

// Every value the steps take, in order, from the moment it is made.
struct StatusHistory {
  // The callback holds this, so an instance must stay where it was built for as long as the
  // subscription lives.
  explicit StatusHistory(SetupManager& model)
      : subscription(model.steps.subscribe([this](const std::vector<SetupStepItem>& items) {
          std::vector<StepStatus> snapshot;
          for (const auto& item : items) snapshot.push_back(item.status);
          seen.push_back(snapshot);
        })) {}
  // Declared before the subscription because subscribing delivers the current steps at once, and
  // they need a constructed vector to go into. On destruction the subscription goes first.
  std::vector<std::vector<StepStatus>> seen;
  platform::Subscription subscription;
};

const std::vector<StepStatus> kAllDone(4, StepStatus::done);
const std::vector<StepStatus> kFailedFirst = {StepStatus::failed, StepStatus::pending, StepStatus::pending,
                                              StepStatus::pending};

class SetupModel : public ::testing::Test {
 protected:
  // A display server started by a pass outlives that pass and its model, so it is stopped here,
  // before the fixture goes.
  void TearDown() override {
    if (const auto server = OskuBundledRuntime::xServerProcessId()) testsupport::stopProcess(*server);
  }

  // The 60 s is only an upper limit: waiting ends once the model stops running, and false means
  // that it did not in that time.
  bool finishes(const std::shared_ptr<SetupManager>& model) {
    return testsupport::waitUntil([&] { return !model->isRunning(); }, 60s);
  }
  QString installedClient() const { return fixture.installedRoot() + QStringLiteral("/bin/xfreerdp"); }

  testsupport::RuntimeSetupFixture fixture;
  // Declared after the fixture, so the previous handler is back before the fixture is taken down.
  LogCapture log;
};

TEST_F(SetupModel, StartsIdleWithFourPendingSteps) {
  const auto model = SetupManager::create();
  std::vector<SetupStep> ids;
  for (const auto& item : model->steps()) ids.push_back(item.id);
  EXPECT_EQ(ids, std::vector<SetupStep>(kAllSetupSteps.begin(), kAllSetupSteps.end()));
  EXPECT_EQ(statuses(*model), std::vector<StepStatus>(4, StepStatus::pending));
  // The vector holds four null strings, and a null QString compares equal to an empty one, so this
  // checks for absent text and not for nullness.
  EXPECT_EQ(messages(*model), std::vector<QString>(4));
  EXPECT_FALSE(model->isRunning() || model->isComplete() || model->hasFailed());
  EXPECT_TRUE(model->failureMessage().isEmpty());
}

TEST_F(SetupModel, SuccessfulPassInBundledMode) {
  fixture.addResourceClient();
  fixture.addResourceDisplayServer();
  const auto model = SetupManager::create();
  StatusHistory history(*model);

  model->run();
  EXPECT_TRUE(model->isRunning());
  // Read before the test waits for anything: the first change to running must come after run() has
  // returned.
  EXPECT_EQ(statuses(*model), std::vector<StepStatus>(4, StepStatus::pending));
  ASSERT_TRUE(finishes(model));

  // Each step changes status and then message; only the first one ever runs.
  using S = StepStatus;
  // Twelve values: one on subscribing, one when run() resets the steps, two while the first step
  // runs, and two for each of the four steps becoming done (1 + 1 + 2 + 8). Repeated values are
  // kept because a change of message publishes the steps again.
  EXPECT_EQ(history.seen, (std::vector<std::vector<StepStatus>>{{S::pending, S::pending, S::pending, S::pending},
                                                                {S::pending, S::pending, S::pending, S::pending},
                                                                {S::running, S::pending, S::pending, S::pending},
                                                                {S::running, S::pending, S::pending, S::pending},
                                                                {S::done, S::pending, S::pending, S::pending},
                                                                {S::done, S::pending, S::pending, S::pending},
                                                                {S::done, S::done, S::pending, S::pending},
                                                                {S::done, S::done, S::pending, S::pending},
                                                                {S::done, S::done, S::done, S::pending},
                                                                {S::done, S::done, S::done, S::pending},
                                                                {S::done, S::done, S::done, S::done},
                                                                {S::done, S::done, S::done, S::done}}));
  EXPECT_EQ(statuses(*model), kAllDone);
  EXPECT_EQ(messages(*model), (std::vector<QString>{QStringLiteral("Inside Osku app"),
                                                    QStringLiteral("Display :10 ready"), installedClient(),
                                                    QString()}));
  EXPECT_TRUE(model->isComplete());
  EXPECT_FALSE(model->hasFailed());
  EXPECT_TRUE(platform::UserDefaults::boolValue(QStringLiteral("osku_setup_complete")));
  EXPECT_TRUE(LogCapture::entries(QStringLiteral("com.brevandt.osku.SetupWizard")).empty());
}

TEST_F(SetupModel, SuccessfulPassThatFellBackToTheSystemServer) {
  // The server below exits without making a socket, so the pass has to use up this wait before it
  // falls back.
  platform::Timeouts::overrideForTests("setup.bundledDisplaySocket", 500ms);
  fixture.addResourceClient();
  testsupport::writeFile(fixture.resourceRuntime() + QStringLiteral("/opt/X11/bin/Xquartz"),
                         fixture.displayServerScript(QStringLiteral("exit 1")), true);
  fixture.addSystemDisplayServer();
  testsupport::ScopedEnvironment environment;
  // Display 12, because display 10 belongs to the bundled server and could not show that the
  // fallback was taken.
  testsupport::useHostDisplay(environment, QStringLiteral("localhost:12.0"), QStringLiteral("/desktop/cookie"));
  const auto model = SetupManager::create();

  model->run();
  ASSERT_TRUE(finishes(model));

  EXPECT_EQ(statuses(*model), kAllDone);
  // Only the display server is swapped in system mode; the third step still names the client
  // inside the installed runtime.
  EXPECT_EQ(messages(*model), (std::vector<QString>{QStringLiteral("Using Mac XQuartz + FreeRDP"),
                                                    QStringLiteral("Display localhost:12.0 ready"), installedClient(),
                                                    QString()}));
  EXPECT_TRUE(model->isComplete());
}

TEST_F(SetupModel, FailedPassShowsAndLogsTheWholeText) {
  // The fixture has no bundled client, which is enough to fail the pass in its first step.
  const auto model = SetupManager::create();
  StatusHistory history(*model);

  model->run();
  ASSERT_TRUE(finishes(model));

  using S = StepStatus;
  const std::vector<StepStatus> running = {S::running, S::pending, S::pending, S::pending};
  const std::vector<StepStatus> pending(4, S::pending);
  // Ten values: two pending, two running, then six with the first step failed. Writing the steps
  // more or less often fails this check even when the end state is the same.
  EXPECT_EQ(history.seen, (std::vector<std::vector<StepStatus>>{pending, pending, running, running, kFailedFirst,
                                                                kFailedFirst, kFailedFirst, kFailedFirst,
                                                                kFailedFirst, kFailedFirst}));

  EXPECT_EQ(statuses(*model), kFailedFirst);
  EXPECT_EQ(messages(*model), std::vector<QString>(4));
  EXPECT_TRUE(model->hasFailed());
  EXPECT_FALSE(model->isComplete());
  EXPECT_TRUE(model->failureMessage().startsWith(kNoClient + QStringLiteral("\n\nOsku keeps FreeRDP")));
  // Asks for the key and not its value: a failed pass must leave it unset, not stored as false.
  EXPECT_FALSE(platform::UserDefaults::contains(QStringLiteral("osku_setup_complete")));

  const auto entries = LogCapture::entries(QStringLiteral("com.brevandt.osku.SetupWizard"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].type, QtCriticalMsg);
  EXPECT_EQ(entries[0].text.toStdString(), (QStringLiteral("Setup failed: ") + model->failureMessage()).toStdString());
}

TEST_F(SetupModel, RunWhileRunningChangesNothing) {
  fixture.addResourceClient();
  fixture.addResourceDisplayServer();
  const auto model = SetupManager::create();
  model->run();

  // Subscribed after the first run(), so the announcements of that call are not counted.
  int announcements = 0;
  const auto subscription = model->objectWillChange.subscribe([&] { ++announcements; });
  model->run();
  // Compared before waiting, since the pass in progress may announce its own changes once the test
  // lets it go on.
  EXPECT_EQ(announcements, 0);
  ASSERT_TRUE(finishes(model));
  EXPECT_EQ(fixture.displayServerStarts(), 1);
}

TEST_F(SetupModel, RetryKeepsTheOldFailureTextUntilANewFailure) {
  const auto model = SetupManager::create();
  model->run();
  ASSERT_TRUE(finishes(model));
  const QString firstFailure = model->failureMessage();
  ASSERT_TRUE(model->hasFailed());

  // Retry after the tools were bundled.
  fixture.addResourceClient();
  fixture.addResourceDisplayServer();
  {
    // The block ends this history before the later pass that is made to fail.
    StatusHistory history(*model);
    model->run();
    EXPECT_FALSE(model->hasFailed());
    // Value 0 is the failed state delivered on subscribing and value 1 the reset by run(). A third
    // would mean that a step had moved before run() returned.
    ASSERT_EQ(history.seen.size(), 2u);
    EXPECT_EQ(history.seen[1], std::vector<StepStatus>(4, StepStatus::pending));
    EXPECT_EQ(model->failureMessage(), firstFailure);
    ASSERT_TRUE(finishes(model));
  }
  EXPECT_TRUE(model->isComplete());
  // Success does not clear the old text, so hasFailed() and not the text tells whether the last
  // pass failed.
  EXPECT_EQ(model->failureMessage(), firstFailure);

  // A new failure replaces it: this time the display server does not come up.
  platform::Timeouts::overrideForTests("setup.bundledDisplaySocket", 500ms);
  // A socket in place counts as a running server, and the pass would succeed without starting the
  // script below. That script goes into the installed root because resources are not copied again
  // while the client is installed.
  QFile::remove(fixture.socketPath(10));
  testsupport::writeFile(fixture.installedRoot() + QStringLiteral("/opt/X11/bin/Xquartz"),
                         fixture.displayServerScript(QStringLiteral("exit 1")), true);
  model->run();
  ASSERT_TRUE(finishes(model));
  EXPECT_TRUE(model->hasFailed());
  EXPECT_FALSE(model->isComplete());
  EXPECT_EQ(statuses(*model), kFailedFirst);
  EXPECT_TRUE(model->failureMessage().startsWith(QStringLiteral("Connection tools are installed")));
}

TEST_F(SetupModel, GuiThreadStaysFreeDuringAPass) {
  fixture.addResourceClient();
  // The display server comes up only once the test says so, so the pass is
  // certainly still running while the GUI thread handles an event.
  const QString goAhead = fixture.addHeldResourceDisplayServer();
  const auto model = SetupManager::create();
  model->run();

  bool handled = false;
  platform::runOnMainThread([&] { handled = true; });
  EXPECT_TRUE(testsupport::waitUntil([&] { return handled; }, 10s));
  // Without this check the event could have been handled after the pass, which would prove nothing
  // about a free thread.
  EXPECT_TRUE(model->isRunning());

  // The file's existence is the signal, so empty content is enough.
  testsupport::writeFile(goAhead, {});
  ASSERT_TRUE(finishes(model));
  EXPECT_TRUE(model->isComplete());
}

TEST_F(SetupModel, DroppedModelLivesUntilItsPassEnds) {
  fixture.addResourceClient();
  fixture.addResourceDisplayServer();
  auto model = SetupManager::create();
  // A weak pointer watches the model without keeping it alive.
  const std::weak_ptr<SetupManager> watch = model;
  model->run();
  model.reset();

  // With the test's pointer gone, only the running pass can still hold the model.
  EXPECT_FALSE(watch.expired());
  // There is no model left to ask isRunning(), so its expiry marks the end of the pass.
  EXPECT_TRUE(testsupport::waitUntil([&] { return watch.expired(); }, 60s));
  EXPECT_EQ(fixture.displayServerStarts(), 1);
  // Shows that the pass ran to its successful end and was not cut short when its owner let go.
  EXPECT_TRUE(platform::UserDefaults::boolValue(QStringLiteral("osku_setup_complete")));
}

}  // namespace
