#include "support/DownloadServer.h"

#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace testsupport {

namespace {

bool runTool(const QString& program, const QStringList& arguments, const QString& folder, QString* failure) {
  QProcess tool;
  tool.setWorkingDirectory(folder);
  tool.setProcessChannelMode(QProcess::MergedChannels);
  tool.start(program, arguments);
  if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
    *failure = program + u' ' + arguments.join(u' ') + QStringLiteral(": ") + QString::fromUtf8(tool.readAll());
    return false;
  }
  return true;
}

quint16 freeLoopbackPort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

bool answers(quint16 port) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  return socket.waitForConnected(200);
}

}  // namespace

DownloadServer::DownloadServer() : folder_(QDir::tempPath() + QStringLiteral("/osku-download-server-XXXXXX")) {
  running_ = makeCertificates() && start();
}

DownloadServer::~DownloadServer() {
  if (nginx_.state() == QProcess::NotRunning) return;
  nginx_.terminate();
  if (!nginx_.waitForFinished(10000)) {
    nginx_.kill();
    nginx_.waitForFinished(10000);
  }
}

QString DownloadServer::host() const { return QStringLiteral("127.0.0.1:") + QString::number(port_); }
QString DownloadServer::caFile() const { return folder_.filePath(QStringLiteral("ca.pem")); }

void DownloadServer::serve(const QString& addressPath, const QByteArray& content) const {
  writeFile(folder_.filePath(QStringLiteral("www") + addressPath), content);
}

void DownloadServer::remove(const QString& addressPath) const {
  QFile::remove(folder_.filePath(QStringLiteral("www") + addressPath));
}

bool DownloadServer::makeCertificates() {
  const QString openssl = QStringLiteral("openssl");
  const QString folder = folder_.path();
  writeFile(folder_.filePath(QStringLiteral("server.ext")),
            "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  const QStringList ecKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
  return runTool(openssl,
                 QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                     QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                 QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                 QStringLiteral("-subj"), QStringLiteral("/CN=Osku Test Download CA"),
                                 QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                 QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                 folder, &failure_) &&
         runTool(openssl,
                 QStringList{QStringLiteral("req")} + ecKey +
                     QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                 QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
                 folder, &failure_) &&
         runTool(openssl,
                 {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                  QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                  QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                  QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")},
                 folder, &failure_);
}

bool DownloadServer::start() {
  port_ = freeLoopbackPort();
  if (port_ == 0) {
    failure_ = QStringLiteral("no free loopback port");
    return false;
  }
  const QString prefix = folder_.path();
  QDir().mkpath(prefix + QStringLiteral("/www"));
  QDir().mkpath(prefix + QStringLiteral("/temp"));
  const QString config = QStringLiteral(
                             "daemon off;\n"
                             "master_process off;\n"
                             "error_log %1/error.log;\n"
                             "pid %1/nginx.pid;\n"
                             "events { worker_connections 64; }\n"
                             "http {\n"
                             "  access_log off;\n"
                             "  default_type application/octet-stream;\n"
                             "  client_body_temp_path %1/temp/body;\n"
                             "  proxy_temp_path %1/temp/proxy;\n"
                             "  fastcgi_temp_path %1/temp/fastcgi;\n"
                             "  uwsgi_temp_path %1/temp/uwsgi;\n"
                             "  scgi_temp_path %1/temp/scgi;\n"
                             "  server {\n"
                             "    listen 127.0.0.1:%2 ssl;\n"
                             "    ssl_certificate %1/server.pem;\n"
                             "    ssl_certificate_key %1/server.key;\n"
                             "    root %1/www;\n"
                             "  }\n"
                             "}\n")
                             .arg(prefix)
                             .arg(port_);
  writeFile(prefix + QStringLiteral("/nginx.conf"), config.toUtf8());

  nginx_.setProcessChannelMode(QProcess::MergedChannels);
  nginx_.start(QStringLiteral("/usr/sbin/nginx"),
               {QStringLiteral("-p"), prefix, QStringLiteral("-c"), prefix + QStringLiteral("/nginx.conf"),
                QStringLiteral("-e"), prefix + QStringLiteral("/error.log")});
  if (!nginx_.waitForStarted(10000)) {
    failure_ = QStringLiteral("nginx did not start: ") + nginx_.errorString();
    return false;
  }
  QDeadlineTimer deadline(std::chrono::seconds(15));
  while (!deadline.hasExpired()) {
    if (nginx_.state() == QProcess::NotRunning) break;
    if (answers(port_)) return true;
    QThread::msleep(20);
  }
  nginx_.waitForFinished(100);
  QFile log(prefix + QStringLiteral("/error.log"));
  log.open(QIODevice::ReadOnly);
  failure_ = QStringLiteral("nginx is not serving: ") + QString::fromUtf8(nginx_.readAll() + log.readAll());
  return false;
}

}  // namespace testsupport
