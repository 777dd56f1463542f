/*
 * Runs nginx as an HTTPS file server on a free loopback port, with its configuration, logs and
 * content in one temporary folder. The constructor needs a valid certificate authority; start()
 * then picks the port, writes nginx.conf and launches nginx, and running_ and failure_ keep the
 * outcome. serve() and remove() only change files under www, which nginx looks up for each
 * request.
 */
#include "support/DownloadServer.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

namespace testsupport {

namespace {

// Port 0 lets the system choose; the probe closes on return, which frees the number for nginx. A
// result of 0 means that listening failed.
quint16 freeLoopbackPort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

}  // namespace

DownloadServer::DownloadServer() : folder_(QDir::tempPath() + QStringLiteral("/osku-download-server-XXXXXX")) {
  if (!authority_.isValid()) {
    failure_ = QStringLiteral("the test certificate authority could not be made");
    return;
  }
  running_ = start();
}

// Members go in reverse order of declaration, so nginx_ is dropped before the folder and
// certificates it uses.
DownloadServer::~DownloadServer() = default;

QString DownloadServer::host() const { return QStringLiteral("127.0.0.1:") + QString::number(port_); }
QString DownloadServer::caFile() const { return authority_.caCertificate(); }

void DownloadServer::serve(const QString& addressPath, const QByteArray& content) const {
  // The path is appended as it stands and so needs its leading slash: "/a/b.pkg" becomes
  // www/a/b.pkg.
  writeFile(folder_.filePath(QStringLiteral("www") + addressPath), content);
}

void DownloadServer::remove(const QString& addressPath) const {
  QFile::remove(folder_.filePath(QStringLiteral("www") + addressPath));
}

bool DownloadServer::start() {
  port_ = freeLoopbackPort();
  if (port_ == 0) {
    failure_ = QStringLiteral("no free loopback port");
    return false;
  }
  const QString prefix = folder_.path();
  QDir().mkpath(prefix + QStringLiteral("/www"));
  // nginx creates the last folder of each temp path below, but not the parent.
  QDir().mkpath(prefix + QStringLiteral("/temp"));
  // Without a daemon or master process, the process that is started is the one that serves. The
  // temp paths are set because the built-in defaults may lie where a normal user cannot write.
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
                             "    ssl_certificate %3;\n"
                             "    ssl_certificate_key %4;\n"
                             "    root %1/www;\n"
                             "  }\n"
                             "}\n")
                             .arg(prefix)
                             .arg(port_)
                             .arg(authority_.serverCertificate(), authority_.serverKey());
  writeFile(prefix + QStringLiteral("/nginx.conf"), config.toUtf8());

  nginx_ = std::make_unique<NginxProcess>(prefix, port_);
  failure_ = nginx_->failure();
  return nginx_->isServing();
}

}  // namespace testsupport
