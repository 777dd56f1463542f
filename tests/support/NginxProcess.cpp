/*
 * Runs nginx as a child process and connects to its port until it answers. A failed start and the
 * destructor share stop(), which leaves process_ free for the second attempt.
 */
#include "support/NginxProcess.h"

#include "support/PeerLog.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

namespace testsupport {

namespace {

// Only opens a TCP connection, with no request or TLS handshake, so plain and TLS ports are probed
// alike.
bool answers(quint16 port) {
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, port);
  return probe.waitForConnected(200);
}

}  // namespace

// After a second attempt succeeds, failure_ still holds the first one's text, so serving_ alone
// tells the outcome.
NginxProcess::NginxProcess(const QString& prefix, quint16 port) {
  // A start that fails is tried once more: nginx that exits at once (the port
  // still held by a peer that is just stopping) usually serves the next time.
  for (int attempt = 1; attempt <= 2 && !serving_; ++attempt) serving_ = start(prefix, port);
}

bool NginxProcess::start(const QString& prefix, quint16 port) {
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.start(QStringLiteral("/usr/sbin/nginx"),
                 {QStringLiteral("-p"), prefix, QStringLiteral("-c"), prefix + QStringLiteral("/nginx.conf"),
                  QStringLiteral("-e"), prefix + QStringLiteral("/error.log")});
  if (!process_.waitForStarted(10000)) {
    failure_ = QStringLiteral("nginx did not start: ") + process_.errorString();
    return false;
  }
  QDeadlineTimer deadline(std::chrono::seconds(15));
  while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
    if (answers(port)) return true;
    QThread::msleep(20);
  }
  // Stopping comes first: process_ cannot be started again while it runs, and nginx's last output
  // is then there to read.
  stop();
  failure_ = QStringLiteral("nginx is not serving on 127.0.0.1:") + QString::number(port) + QStringLiteral(": ") +
             lastLinesOf(prefix + QStringLiteral("/error.log")) + QStringLiteral(" | ") +
             QString::fromUtf8(process_.readAll()).trimmed();
  return false;
}

void NginxProcess::stop() {
  if (process_.state() == QProcess::NotRunning) return;
  // nginx exits on terminate(); kill() follows only if it is still running after 10 seconds.
  process_.terminate();
  if (!process_.waitForFinished(10000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

NginxProcess::~NginxProcess() { stop(); }

}  // namespace testsupport
