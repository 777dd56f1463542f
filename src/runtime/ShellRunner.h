#pragma once

#include <QMap>
#include <QString>

#include <chrono>

namespace OskuBundledRuntime {

struct ShellResult {
  bool success = false;
  QString output;  // standard output and standard error together
};

// Runs a command with "/bin/bash -c" and blocks until it exits. The child gets
// this process's environment with the given variables laid over it. A command
// still running at the time-out is terminated and reported as a failure whose
// output ends with "\n(timed out after <seconds>s)".
ShellResult runShell(const QString& command, const QMap<QString, QString>& environment,
                     std::chrono::milliseconds timeout);

// Wraps text in single quotes for bash, so it stays one word whatever it holds.
QString shellQuoted(const QString& text);

// Tests only: the shell program runShell starts (empty restores "/bin/bash").
void setShellProgramForTests(const QString& program);

}  // namespace OskuBundledRuntime
