/*
 * Runs the application with a random marker in its environment, which its child processes inherit.
 * Output is collected in pending_, cut into lines, printed and searched for the server list
 * message. When the process ends, the rest of the output is read first, then marked processes are
 * stopped, and only then is finished emitted.
 */
#include "demo/OskuChild.h"

#include "demo/DemoDirectory.h"
#include "demo/ProcessSweep.h"

#include <QRegularExpression>

#include <cstdio>

namespace demo {

namespace {

const QString kMarkerName = QStringLiteral("OSKU_DEMO_RUN");

}  // namespace

OskuChild::OskuChild(const QString& program, QProcessEnvironment environment)
    : program_(program), marker_(randomText(16)) {
  environment.insert(kMarkerName, marker_);
  process_.setProcessEnvironment(environment);
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.setStandardInputFile(QProcess::nullDevice());
  connect(&process_, &QProcess::readyReadStandardOutput, this, &OskuChild::passOnOutput);
  // A crash has no meaningful exit code and is reported as 1.
  connect(&process_, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
    passOnOutput();
    stopProcessesMarkedWith(kMarkerName, marker_);
    emit finished(status == QProcess::NormalExit ? exitCode : 1);
  });
}

OskuChild::~OskuChild() {
  // Once disconnected, stop() can no longer emit finished from an object being destroyed; the
  // sweep in that handler is therefore repeated below.
  disconnect(&process_, nullptr, this, nullptr);
  stop();
  stopProcessesMarkedWith(kMarkerName, marker_);
}

bool OskuChild::start() {
  process_.start(program_, {});
  return process_.waitForStarted(10000);
}

void OskuChild::stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(10000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

void OskuChild::passOnOutput() {
  static const QRegularExpression loaded(QStringLiteral("Loaded [0-9]+ servers from "));
  pending_ += process_.readAllStandardOutput();
  qsizetype end = 0;
  // A chunk may end in mid-line, so the remainder waits in pending_: "Loaded 4 ser" prints nothing
  // until "vers from x" and its newline arrive.
  while ((end = pending_.indexOf('\n')) >= 0) {
    const QByteArray line = pending_.left(end);
    pending_.remove(0, end + 1);
    std::fprintf(stdout, "osku: %s\n", line.constData());
    std::fflush(stdout);
    if (loaded.match(QString::fromUtf8(line)).hasMatch()) emit serverListLoaded();
  }
}

}  // namespace demo
