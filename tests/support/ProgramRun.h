#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testsupport {

// What a program run to its end left: its exit code (-1 when it did not start,
// crashed or ran past kEventWait and was killed) and both outputs.
struct ProgramRun {
  int exitCode = -1;
  QByteArray output;
  QByteArray errors;
  bool succeeded() const { return exitCode == 0; }
};

ProgramRun runProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment);

}  // namespace testsupport
