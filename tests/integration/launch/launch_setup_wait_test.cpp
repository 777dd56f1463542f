// A launch that needs a setup pass while another Osku's pass holds the setup
// lock: the window goes on answering, the status line says "Setup in
// progress…", and quitting ends the wait.
#include "runtime/SetupLock.h"
#include "runtime/SetupStop.h"
#include "session/manager/RDPManager.h"
#include "support/RuntimeSetupFixture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

namespace {

using namespace std::chrono_literals;

const QString kSetupInProgress = QStringLiteral("Setup in progress\u2026");

// Another Osku in the middle of its pass: a process that holds the setup lock file.
class OtherProcessesPass {
 public:
  OtherProcessesPass() {
    const QString lockFile = OskuBundledRuntime::SetupLock::filePath();
    QDir().mkpath(QFileInfo(lockFile).path());
    // One process that holds the lock itself, so that ending it frees the lock and leaves nothing behind.
    holder_.start(QStringLiteral("/bin/bash"),
                  {QStringLiteral("-c"), QStringLiteral("exec 9>\"$0\" && flock 9 && echo held && exec sleep 600"), lockFile});
    holder_.waitForReadyRead(10000);
  }
  ~OtherProcessesPass() { end(); }
  bool holds() const { return holder_.state() == QProcess::Running; }
  qint64 processId() const { return holder_.processId(); }
  void end() {
    holder_.kill();
    holder_.waitForFinished();
  }

 private:
  QProcess holder_;
};

TEST(LaunchSetupWait, ThePassWaitsOffTheGuiThreadSaysSoAndEndsWhenOskuQuits) {
  testsupport::RuntimeSetupFixture runtime;  // nothing set up: Launch needs a pass
  std::shared_ptr<RDPManager> manager = RDPManager::create();
  manager->username = QStringLiteral("alice");
  manager->password = QStringLiteral("secret");
  manager->customIP = QStringLiteral("127.0.0.1");
  OtherProcessesPass other;
  ASSERT_TRUE(other.holds());

  // A launch that waits for the other pass on this thread is freed after a
  // while (the other pass is ended); whether it had returned by then is the point.
  std::atomic<bool> launched{false};
  std::atomic<bool> launchedWhileHeld{false};
  const qint64 holder = other.processId();
  std::thread otherPassEnds([&] {
    std::this_thread::sleep_for(3s);
    launchedWhileHeld = launched.load();
    if (!launchedWhileHeld) ::kill(static_cast<pid_t>(holder), SIGKILL);
  });
  manager->launch();
  launched = true;
  const QString statusAfterThePress = manager->statusText();
  otherPassEnds.join();
  ASSERT_TRUE(launchedWhileHeld) << "the GUI thread waited for the other process's pass";
  EXPECT_EQ(statusAfterThePress.toStdString(), kSetupInProgress.toStdString());
  testsupport::pumpEvents(200ms);
  EXPECT_FALSE(manager->needsConnectionSetup()) << "still waiting";

  // Quitting stops the pass, which gives up its wait within one retry.
  OskuBundledRuntime::stopSetupPasses();
  EXPECT_TRUE(testsupport::waitUntil([&] { return manager->needsConnectionSetup(); }, 2s));
  EXPECT_NE(manager->statusText().toStdString(), kSetupInProgress.toStdString());
  OskuBundledRuntime::resumeSetupPassesForTests();
}

}  // namespace
