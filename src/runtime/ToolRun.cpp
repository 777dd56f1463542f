/*
 * Runs one external program synchronously; a failed start, an overrun, a crash and a non-zero exit
 * all give the same empty optional.
 */
#include "runtime/ToolRun.h"

#include <QProcess>

namespace OskuBundledRuntime {

std::optional<QByteArray> runToolToEnd(const QString& program, const QStringList& arguments,
                                       const QProcessEnvironment& environment, std::chrono::milliseconds limit) {
  QProcess tool;
  tool.setProgram(program);
  tool.setArguments(arguments);
  tool.setProcessEnvironment(environment);
  tool.setStandardInputFile(QProcess::nullDevice());
  tool.setStandardErrorFile(QProcess::nullDevice());
  tool.start();
  if (!tool.waitForStarted()) return std::nullopt;
  if (!tool.waitForFinished(static_cast<int>(limit.count()))) {
    tool.kill();
    // Reaps the killed process before tool is destroyed.
    tool.waitForFinished();
    return std::nullopt;
  }
  if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) return std::nullopt;
  // An empty array here still means success: the tool printed nothing.
  return tool.readAllStandardOutput();
}

}  // namespace OskuBundledRuntime
