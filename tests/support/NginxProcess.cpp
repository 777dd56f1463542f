#include "support/NginxProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

namespace testsupport {

namespace {

bool answers(quint16 port) {
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, port);
  return probe.waitForConnected(200);
}

}  // namespace

NginxProcess::NginxProcess(const QString& prefix, quint16 port) {
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.start(QStringLiteral("/usr/sbin/nginx"),
                 {QStringLiteral("-p"), prefix, QStringLiteral("-c"), prefix + QStringLiteral("/nginx.conf"),
                  QStringLiteral("-e"), prefix + QStringLiteral("/error.log")});
  if (!process_.waitForStarted(10000)) {
    failure_ = QStringLiteral("nginx did not start: ") + process_.errorString();
    return;
  }
  QDeadlineTimer deadline(std::chrono::seconds(15));
  while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
    if (answers(port)) {
      serving_ = true;
      return;
    }
    QThread::msleep(20);
  }
  process_.waitForFinished(100);
  QFile log(prefix + QStringLiteral("/error.log"));
  log.open(QIODevice::ReadOnly);
  failure_ = QStringLiteral("nginx is not serving on 127.0.0.1:") + QString::number(port) + QStringLiteral(": ") +
             QString::fromUtf8(process_.readAll() + log.readAll());
}

NginxProcess::~NginxProcess() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(10000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

}  // namespace testsupport
