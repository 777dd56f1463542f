/*
 * Runs freerdp-shadow-cli as a child process on a fixed loopback port. The constructor takes the
 * port lock, writes the account file if there are accounts, checks the desktop and then tries to
 * start the server; a step that fails leaves its reason in failure_. Whether samFile_ is set
 * decides between the TLS and NLA arguments. Running means both a live process and a port that
 * accepts a connection.
 */
#include "support/launch/FreeRDPShadowServer.h"

#include "support/EventWait.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>

namespace testsupport {

using namespace std::chrono_literals;

namespace {

constexpr int kStartsTried = 2;  // a start that fails is tried once more

// The NT hash of a password (MD4 of its UTF-16LE form) in lower-case hex, as
// the tools compute it; the password goes in on standard input, never as an
// argument.
QString ntHash(const QString& password) {
  QProcess hasher;
  // MD4 lives in OpenSSL's legacy provider. The default one is named as well, because it is no
  // longer loaded by itself once a provider is given.
  hasher.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                      QStringLiteral("iconv -f UTF-8 -t UTF-16LE | openssl dgst -md4 -provider "
                                                     "legacy -provider default")});
  if (!hasher.waitForStarted()) return {};
  hasher.write(password.toUtf8());
  // iconv reads up to the end of its input, so without this the pipeline would not finish.
  hasher.closeWriteChannel();
  if (!hasher.waitForFinished() || hasher.exitCode() != 0) return {};
  // openssl may print a label before the digest, so the 32 hex digits are taken from the end of
  // the output.
  const auto match = QRegularExpression(QStringLiteral("([0-9a-f]{32})\\s*$"))
                         .match(QString::fromLatin1(hasher.readAllStandardOutput()));
  return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

bool acceptsConnections(quint16 port) {
  QTcpSocket socket;
  socket.connectToHost(QStringLiteral("127.0.0.1"), port);
  return socket.waitForConnected(500);
}

std::unique_ptr<PeerLock> FreeRDPShadowServer::holdClosedPort() {
  // The same lock name as in the constructor, so both compete for one port; the number must stay
  // in step with kPort.
  return std::make_unique<PeerLock>(QStringLiteral("port-4300"));
}

FreeRDPShadowServer::FreeRDPShadowServer(const QList<Account>& nlaAccounts)
    : portLock_(std::make_unique<PeerLock>(QStringLiteral("port-4300"))) {
  if (!nlaAccounts.isEmpty() && !writeSamFile(nlaAccounts)) return;
  if (!desktop_.isRunning()) {
    failure_ = QStringLiteral("freerdp-shadow-cli has no desktop: ") + desktop_.failure();
    return;
  }
  for (int attempt = 1; attempt <= kStartsTried; ++attempt) {
    if (start()) return;
  }
}

bool FreeRDPShadowServer::writeSamFile(const QList<Account>& accounts) {
  QByteArray lines;
  for (const Account& account : accounts) {
    const QString hash = ntHash(account.password);
    if (hash.isEmpty()) {
      failure_ = QStringLiteral("the NT hash of a password could not be computed (iconv, openssl)");
      return false;
    }
    // One line per account: user alice gives "alice:::", the 32 hex digits and ":::". A colon in a
    // user name would shift the fields.
    lines += (account.user + QStringLiteral(":::") + hash + QStringLiteral(":::\n")).toUtf8();
  }
  samFile_ = home_.filePath(QStringLiteral("sam"));
  QFile sam(samFile_);
  if (!sam.open(QIODevice::WriteOnly) || sam.write(lines) < 0) {
    failure_ = QStringLiteral("cannot write ") + samFile_;
    return false;
  }
  return true;
}

bool FreeRDPShadowServer::start() {
  process_ = std::make_unique<QProcess>();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), desktop_.displayName());
  environment.insert(QStringLiteral("HOME"), home_.path());  // its generated certificate goes here
  process_->setProcessEnvironment(environment);
  process_->setWorkingDirectory(home_.path());
  process_->setStandardInputFile(QProcess::nullDevice());
  // Both streams share one log, and appending keeps them, and a second try, from overwriting what
  // is already there.
  process_->setStandardOutputFile(log_.path(), QIODevice::Append);
  process_->setStandardErrorFile(log_.path(), QIODevice::Append);
  QStringList arguments{QStringLiteral("/port:%1").arg(kPort), QStringLiteral("/bind-address:127.0.0.1")};
  if (samFile_.isEmpty()) {
    arguments << QStringLiteral("/sec:tls") << QStringLiteral("-auth");
  } else {
    arguments << QStringLiteral("/sec:nla") << QStringLiteral("/sam-file:") + samFile_;
  }
  process_->start(QStringLiteral("freerdp-shadow-cli"), arguments);
  if (!process_->waitForStarted()) {
    failure_ = QStringLiteral("freerdp-shadow-cli did not start: ") + process_->errorString();
    process_.reset();
    return false;
  }
  portLock_->recordServer(process_->processId());
  // Also ends when the process exits, so a server that fails at once does not use up the whole
  // wait. isRunning() then tells the two outcomes apart.
  waitUntil([&] { return process_->state() != QProcess::Running || acceptsConnections(kPort); }, kEventWait);
  if (isRunning()) {
    failure_.clear();
    return true;
  }
  stop();
  failure_ = peerFailure(QStringLiteral("freerdp-shadow-cli did not come up on 127.0.0.1:%1").arg(kPort), log_);
  return false;
}

// The process ends before the members go, so the port lock and the desktop outlive the server that
// uses them.
FreeRDPShadowServer::~FreeRDPShadowServer() { stop(); }

bool FreeRDPShadowServer::isRunning() const {
  return process_ && process_->state() == QProcess::Running && acceptsConnections(kPort);
}

void FreeRDPShadowServer::stop() {
  if (!process_) return;
  process_->terminate();
  // Five seconds to close by itself, then it is killed. Clearing process_ makes a second call do
  // nothing.
  if (!process_->waitForFinished(5000)) {
    process_->kill();
    process_->waitForFinished();
  }
  process_.reset();
}

}  // namespace testsupport
