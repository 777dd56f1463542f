#include "runtime/ShellRunner.h"

#include "platform/Utf8.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <mutex>

namespace OskuBundledRuntime {

namespace {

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

}  // namespace

ShellResult runShell(const QString& command, const QMap<QString, QString>& environment,
                     std::chrono::milliseconds timeout) {
  QProcess process;
  process.setProgram(shellProgram());
  process.setArguments({QStringLiteral("-c"), command});
  QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
  for (auto it = environment.cbegin(); it != environment.cend(); ++it) childEnvironment.insert(it.key(), it.value());
  process.setProcessEnvironment(childEnvironment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setStandardInputFile(QProcess::nullDevice());

  process.start();
  if (!process.waitForStarted(-1)) {
    return {false, QStringLiteral("Process error: ") + process.errorString()};
  }

  // The wait is the watchdog: it returns as soon as the command exits, and a
  // command still running at the deadline is terminated and then waited for.
  bool timedOut = false;
  if (!process.waitForFinished(static_cast<int>(timeout.count())) && process.state() != QProcess::NotRunning) {
    timedOut = true;
    process.terminate();
    process.waitForFinished(-1);
  }

  QString output = platform::decodeUtf8(process.readAll()).value_or(QString());
  if (timedOut) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    output += QStringLiteral("\n(timed out after ") + QString::number(seconds) + QStringLiteral("s)");
    return {false, output};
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
