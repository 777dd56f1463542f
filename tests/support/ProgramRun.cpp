/*
 * Runs a program to its end, blocking the caller, and gathers its exit code and both outputs.
 */
#include "support/ProgramRun.h"

#include "support/EventWait.h"

#include <QProcess>

namespace testsupport {

ProgramRun runProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  // A program that reads its input meets the end of it at once instead of waiting.
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(program, arguments);
  if (!process.waitForFinished(kEventWaitMs)) {
    process.kill();
    process.waitForFinished();
    // The defaults carry exit code -1; output gathered before the kill is dropped.
    return {};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
          process.readAllStandardError()};
}

}  // namespace testsupport
