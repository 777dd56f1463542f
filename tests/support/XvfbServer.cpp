#include "support/XvfbServer.h"

#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <QProcessEnvironment>

namespace testsupport {

namespace {

bool displayInUse(int number) {
  return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
         QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number));
}

}  // namespace

XvfbServer::XvfbServer(const QStringList& extraArguments) {
  for (int number = 50; number < 100; ++number) {
    if (displayInUse(number)) continue;
    auto lock = std::make_unique<PeerLock>(QStringLiteral("display-%1").arg(number));
    if (displayInUse(number)) continue;  // another test program took it while we waited

    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(QStringLiteral("Xvfb"), QStringList{QStringLiteral(":%1").arg(number), QStringLiteral("-screen"),
                                                       QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                                       QStringLiteral("-nolisten"), QStringLiteral("tcp")} +
                                               extraArguments);
    if (!process->waitForStarted()) return;  // no Xvfb on this machine
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
    waitUntil([&] { return QFileInfo::exists(socket) || process->state() != QProcess::Running; });
    if (process->state() == QProcess::Running && QFileInfo::exists(socket)) {
      number_ = number;
      lock_ = std::move(lock);
      process_ = std::move(process);
      return;
    }
    process->kill();
    process->waitForFinished();
  }
}

XvfbServer::~XvfbServer() {
  if (process_) {
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
      process_->kill();
      process_->waitForFinished();
    }
  }
}

int XvfbServer::run(const QString& program, const QStringList& arguments) const {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), displayName());
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    return -1;
  }
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

}  // namespace testsupport
