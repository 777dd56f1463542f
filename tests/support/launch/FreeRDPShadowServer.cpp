#include "support/launch/FreeRDPShadowServer.h"

#include "support/TestEnvironment.h"

#include <QProcessEnvironment>
#include <QTcpSocket>

namespace testsupport {

using namespace std::chrono_literals;

namespace {

constexpr int kStartsTried = 2;  // a start that fails is tried once more

}  // namespace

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
  if (!desktop_.isRunning()) {
    failure_ = QStringLiteral("freerdp-shadow-cli has no desktop: ") + desktop_.failure();
    return;
  }
  for (int attempt = 1; attempt <= kStartsTried; ++attempt) {
    if (start()) return;
  }
}

bool FreeRDPShadowServer::start() {
  process_ = std::make_unique<QProcess>();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), desktop_.displayName());
  environment.insert(QStringLiteral("HOME"), home_.path());  // its generated certificate goes here
  process_->setProcessEnvironment(environment);
  process_->setWorkingDirectory(home_.path());
  process_->setStandardInputFile(QProcess::nullDevice());
  process_->setStandardOutputFile(log_.path(), QIODevice::Append);
  process_->setStandardErrorFile(log_.path(), QIODevice::Append);
  process_->start(QStringLiteral("freerdp-shadow-cli"),
                  {QStringLiteral("/port:%1").arg(kPort), QStringLiteral("/bind-address:127.0.0.1"),
                   QStringLiteral("/sec:tls"), QStringLiteral("-auth")});
  if (!process_->waitForStarted()) {
    failure_ = QStringLiteral("freerdp-shadow-cli did not start: ") + process_->errorString();
    process_.reset();
    return false;
  }
  portLock_->recordServer(process_->processId());
  waitUntil([&] { return process_->state() != QProcess::Running || acceptsConnections(kPort); }, 30s);
  if (isRunning()) {
    failure_.clear();
    return true;
  }
  stop();
  failure_ = peerFailure(QStringLiteral("freerdp-shadow-cli did not come up on 127.0.0.1:%1").arg(kPort), log_);
  return false;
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
