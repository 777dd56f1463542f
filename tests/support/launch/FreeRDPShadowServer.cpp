#include "support/launch/FreeRDPShadowServer.h"

#include "support/TestEnvironment.h"

#include <QProcessEnvironment>
#include <QTcpSocket>

namespace testsupport {

using namespace std::chrono_literals;

bool acceptsConnections(quint16 port) {
  QTcpSocket socket;
  socket.connectToHost(QStringLiteral("127.0.0.1"), port);
  return socket.waitForConnected(500);
}

std::unique_ptr<PeerLock> FreeRDPShadowServer::holdClosedPort() {
  return std::make_unique<PeerLock>(QStringLiteral("port-4300"));
}

FreeRDPShadowServer::FreeRDPShadowServer()
    : portLock_(std::make_unique<PeerLock>(QStringLiteral("port-4300"))) {
  if (!desktop_.isRunning()) return;
  process_ = std::make_unique<QProcess>();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), desktop_.displayName());
  environment.insert(QStringLiteral("HOME"), home_.path());  // its generated certificate goes here
  process_->setProcessEnvironment(environment);
  process_->setWorkingDirectory(home_.path());
  process_->setStandardInputFile(QProcess::nullDevice());
  process_->setStandardOutputFile(QProcess::nullDevice());
  process_->setStandardErrorFile(QProcess::nullDevice());
  process_->start(QStringLiteral("freerdp-shadow-cli"),
                  {QStringLiteral("/port:%1").arg(kPort), QStringLiteral("/bind-address:127.0.0.1"),
                   QStringLiteral("/sec:tls"), QStringLiteral("-auth")});
  if (!process_->waitForStarted()) {
    process_.reset();
    return;
  }
  portLock_->recordServer(process_->processId());
  waitUntil([&] { return process_->state() != QProcess::Running || acceptsConnections(kPort); }, 20s);
}

FreeRDPShadowServer::~FreeRDPShadowServer() { stop(); }

bool FreeRDPShadowServer::isRunning() const {
  return process_ && process_->state() == QProcess::Running && acceptsConnections(kPort);
}

void FreeRDPShadowServer::stop() {
  if (!process_) return;
  process_->terminate();
  if (!process_->waitForFinished(5000)) {
    process_->kill();
    process_->waitForFinished();
  }
  process_.reset();
}

}  // namespace testsupport
