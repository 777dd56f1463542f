/*
 * Runs a private D-Bus session bus and a keyring daemon for the test program and points
 * DBUS_SESSION_BUS_ADDRESS at that bus. start() launches the bus, passes its address to the
 * keyring daemon and asks the bus for the owner of the secret service's name until there is one. A
 * gtest environment holds the program's single instance, and the free functions answer from it.
 * StoppedSecretService uses the process id found at start to freeze and resume that daemon.
 */
#include "support/SecretService.h"

#include "platform/threading/WriteBehind.h"

#include "support/RuntimeSetupFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <optional>

#include <csignal>

namespace testsupport {

namespace {

constexpr int kStartsTried = 2;  // a start that fails is tried once more
constexpr int kToolTimeoutMs = 10000;

// Runs a short tool to its end; its standard output, or nothing when it failed.
std::optional<QByteArray> runTool(const QProcessEnvironment& environment, const QString& logPath,
                                  const QString& program, const QStringList& arguments,
                                  const QByteArray& input = {}) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setStandardErrorFile(logPath, QIODevice::Append);
  process.start(program, arguments);
  if (!process.waitForStarted(kToolTimeoutMs)) return std::nullopt;
  process.write(input);
  // Closing the input gives the tool its end of file, without which one that reads to the end
  // would wait until the time-out.
  process.closeWriteChannel();
  if (!process.waitForFinished(kToolTimeoutMs)) {
    process.kill();
    // Waits for the killed process to end before the QProcess object is destroyed.
    process.waitForFinished();
    return std::nullopt;
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
  return process.readAllStandardOutput();
}

// The process that owns the secret service's name on the bus, once it does.
std::optional<qint64> secretServiceOwner(const QProcessEnvironment& environment, const QString& logPath) {
  // While nobody owns the name, the bus answers with an error and dbus-send fails, so the result
  // is empty and the caller can ask again.
  const auto reply =
      runTool(environment, logPath, QStringLiteral("dbus-send"),
              {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.DBus"),
               QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
               QStringLiteral("string:org.freedesktop.secrets")});
  if (!reply) return std::nullopt;
  // The process id ends the reply: from "uint32 4711", skipping the 7 characters of "uint32 "
  // leaves 4711.
  const qsizetype at = reply->lastIndexOf("uint32 ");
  if (at < 0) return std::nullopt;
  bool ok = false;
  const qint64 pid = reply->mid(at + 7).trimmed().toLongLong(&ok);
  return ok && pid > 0 ? std::optional<qint64>(pid) : std::nullopt;
}

}  // namespace

SecretService::SecretService() : folder_(QDir::tempPath() + QStringLiteral("/osku-keyring-XXXXXX")) {
  for (int attempt = 1; attempt <= kStartsTried && !running_; ++attempt) running_ = start();
  // The variable changes only after a successful start, so a failed one leaves the test process on
  // the bus it had.
  if (running_) {
    previousBusAddress_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress_);
  }
}

bool SecretService::start() {
  const QString home = folder_.path() + QStringLiteral("/home");
  const QString runtime = folder_.path() + QStringLiteral("/run");
  QDir().mkpath(home);
  QDir().mkpath(runtime);
  // The runtime folder holds the sockets, so it is open to its owner alone.
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home);
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
  environment.remove(QStringLiteral("DISPLAY"));

  // The bus listens inside the folder, so nothing of it is left in /tmp.
  const auto busOutput =
      runTool(environment, log_.path(), QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--fork"), QStringLiteral("--print-address=1"),
               QStringLiteral("--print-pid=1"), QStringLiteral("--address=unix:dir=") + runtime});
  // Both values are printed to standard output, the address on the first line and the process id
  // on the second. A failed run or missing line leaves fewer than two entries and ends the
  // attempt.
  const QList<QByteArray> lines = busOutput ? busOutput->trimmed().split('\n') : QList<QByteArray>{};
  if (lines.size() < 2) {
    failure_ = peerFailure(QStringLiteral("dbus-daemon did not start"), log_);
    return false;
  }
  const QByteArray address = lines[0].trimmed();
  busPid_ = lines[1].trimmed().toLongLong();
  // Needed from here on: the keyring daemon and the dbus-send calls find the private bus through
  // this variable.
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));

  if (!runTool(environment, log_.path(), QStringLiteral("gnome-keyring-daemon"),
               {QStringLiteral("--daemonize"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")},
               "test-keyring-password")) {
    failure_ = peerFailure(QStringLiteral("gnome-keyring-daemon did not start"), log_);
    // The bus is already running in the background, so a failed attempt has to stop it before the
    // next one starts another.
    stopProcess(busPid_);
    return false;
  }
  // Ready once the daemon owns the secret service's name on the bus.
  const QDeadlineTimer deadline(kToolTimeoutMs);
  while (!deadline.hasExpired()) {
    if (const auto owner = secretServiceOwner(environment, log_.path())) {
      // The id comes from the bus, because the daemon detaches and the process started above is
      // not the one that serves.
      keyringPid_ = *owner;
      busAddress_ = address;
      return true;
    }
    QThread::msleep(20);
  }
  failure_ = peerFailure(QStringLiteral("the secret service did not appear on the bus"), log_);
  stopProcess(busPid_);
  return false;
}

// The order matters: pending writes need both daemons running, and the keyring daemon is stopped
// before the bus it is connected to.
SecretService::~SecretService() {
  // Secrets the application is still writing go to this service, not to the next one.
  platform::WriteBehind::flush();
  // Both daemons are gone before the folder they write to is removed.
  stopProcess(keyringPid_);
  stopProcess(busPid_);
  // Back to the address before, never to none (TestEnvironment.h says why).
  if (running_) qputenv("DBUS_SESSION_BUS_ADDRESS", previousBusAddress_);
}

}  // namespace testsupport

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

namespace {

// The holder is created on first use, so it is ready whichever source file's initializers run
// first.
std::unique_ptr<SecretService>& programService() {
  static std::unique_ptr<SecretService> service;
  return service;
}

// gtest calls SetUp before the first test and TearDown after the last, so the daemons are stopped
// before static objects are destroyed.
class SecretServiceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { programService() = std::make_unique<SecretService>(); }
  void TearDown() override { programService().reset(); }
};

}  // namespace

// The result only lets a variable's initializer make the call; it says nothing about whether the
// service will start.
bool addSecretServiceEnvironment() {
  ::testing::AddGlobalTestEnvironment(new SecretServiceEnvironment);  // gtest takes ownership
  return true;
}

// False before SetUp and after TearDown too, when there is no instance.
bool secretServiceRuns() { return programService() && programService()->isRunning(); }

QString secretServiceFailure() { return programService() ? programService()->failure() : QString(); }

qint64 secretServicePid() { return programService() ? programService()->servicePid() : 0; }

StoppedSecretService::StoppedSecretService() : pid_(secretServicePid()) {
  // The id must be positive: kill() with 0 would stop the test's own process group.
  stopped_ = pid_ > 0 && ::kill(static_cast<pid_t>(pid_), SIGSTOP) == 0;
}

// May be called early; the cleared flag makes the destructor's call do nothing. The daemon has to
// be resumed before SecretService ends, because a stopped process does not act on SIGTERM until it
// continues.
void StoppedSecretService::resume() {
  if (stopped_) ::kill(static_cast<pid_t>(pid_), SIGCONT);
  stopped_ = false;
}

}  // namespace testsupport
