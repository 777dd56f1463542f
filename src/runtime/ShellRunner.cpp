#include "runtime/ShellRunner.h"

#include "platform/text/Utf8.h"
#include "runtime/SetupStop.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <mutex>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace OskuBundledRuntime {

namespace {

// How often a running command's wait looks whether Osku is quitting.
constexpr int kStopCheckMs = 50;
// How long a terminated command may take to end before it is killed.
constexpr int kTerminateGraceMs = 1000;

std::mutex& shellMutex() {
  static std::mutex mutex;
  return mutex;
}

QString& shellOverride() {
  static QString program;
  return program;
}

QString shellProgram() {
  std::lock_guard lock(shellMutex());
  return shellOverride().isEmpty() ? QStringLiteral("/bin/bash") : shellOverride();
}

// The command runs under a small guard shell that leads a process group of
// its own: on SIGTERM it kills the whole group from inside, so the group is
// only ever signalled by one of its own members, never by a number that may
// have passed to another process. The command itself runs in a shell of its
// own in the background, so the guard can answer the signal at once.
//   $0: the shell program, $1: the command
const QString kGroupGuard = QStringLiteral("trap 'kill -KILL 0' TERM; \"$0\" -c \"$1\" & wait $!");

// The guard gets SIGTERM should Osku itself die mid-command, so nothing the
// command started outlives Osku.
void becomeGroupLeader() {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// Ends the command and everything it started. The group is signalled only
// while its leader is known to be ours: running, or exited but not yet
// reaped, which QProcess only does inside its waits.
void endGroup(QProcess& process) {
  const pid_t group = static_cast<pid_t>(process.processId());
  if (group <= 0 || process.state() == QProcess::NotRunning) return;
  ::kill(-group, SIGTERM);
  if (process.waitForFinished(kTerminateGraceMs) || process.state() == QProcess::NotRunning) return;
  ::kill(-group, SIGKILL);
  process.waitForFinished(-1);
}

enum class WaitEnd { exited, timedOut, stopped };

// Returns as soon as the command exits, at the deadline, or once Osku quits.
WaitEnd waitForExit(QProcess& process, std::chrono::milliseconds timeout) {
  const QDeadlineTimer deadline(timeout);
  while (process.state() != QProcess::NotRunning) {
    if (setupPassesStopped()) return WaitEnd::stopped;
    if (deadline.hasExpired()) return WaitEnd::timedOut;
    const auto slice = std::min<qint64>(kStopCheckMs, deadline.remainingTime());
    process.waitForFinished(static_cast<int>(std::max<qint64>(slice, 1)));
  }
  return WaitEnd::exited;
}

}  // namespace

ShellResult runShell(const QString& command, const QMap<QString, QString>& environment,
                     std::chrono::milliseconds timeout) {
  if (setupPassesStopped()) return {false, QStringLiteral("(stopped: Osku is quitting)")};

  QProcess process;
  const QString shell = shellProgram();
  process.setProgram(shell);
  process.setArguments({QStringLiteral("-c"), kGroupGuard, shell, command});
  QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
  for (auto it = environment.cbegin(); it != environment.cend(); ++it) childEnvironment.insert(it.key(), it.value());
  process.setProcessEnvironment(childEnvironment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setChildProcessModifier(becomeGroupLeader);

  process.start();
  if (!process.waitForStarted(-1)) {
    return {false, QStringLiteral("Process error: ") + process.errorString()};
  }

  const WaitEnd end = waitForExit(process, timeout);
  if (end != WaitEnd::exited) endGroup(process);

  QString output = platform::decodeUtf8(process.readAll()).value_or(QString());
  switch (end) {
    case WaitEnd::timedOut: {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
      output += QStringLiteral("\n(timed out after ") + QString::number(seconds) + QStringLiteral("s)");
      return {false, output};
    }
    case WaitEnd::stopped:
      output += QStringLiteral("\n(stopped: Osku is quitting)");
      return {false, output};
    case WaitEnd::exited:
      break;
  }
  const bool success = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  return {success, output};
}

QString shellQuoted(const QString& text) {
  QString quoted = text;
  quoted.replace(u'\'', QStringLiteral("'\\''"));
  return u'\'' + quoted + u'\'';
}

void setShellProgramForTests(const QString& program) {
  std::lock_guard lock(shellMutex());
  shellOverride() = program;
}

}  // namespace OskuBundledRuntime
