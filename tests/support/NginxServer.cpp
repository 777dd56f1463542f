/*
 * Runs nginx over HTTPS out of a temporary folder and reports what clients asked of it. The
 * constructor writes the configuration, starts the process and takes a baseline of nginx's
 * counters; tests then change the files under www while it runs, and read back the request log or
 * the counters. The two are separate: clearing the log leaves the counts alone. A constructor that
 * returns early leaves failure_ set, ok_ false and no baseline, so countsSinceStart() then answers
 * empty.
 */
#include "support/NginxServer.h"

#include "support/TestCertificateAuthority.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

namespace testsupport {

namespace {

// Fills the placeholders of the template. With daemon and master_process off, nginx stays in the
// one process that was started, so the pid recorded in the lock is the server's own. A missing
// metadata.json becomes status 503 through try_files, and error_page then sends
// metadata-error.json as the body with that status kept.
QByteArray configuration(const QString& prefix, const TestCertificateAuthority& authority, quint16 port) {
  QByteArray conf = R"(
daemon off;
master_process off;
worker_processes 1;
pid @PREFIX@/nginx.pid;
error_log @PREFIX@/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path @PREFIX@/tmp/body;
  proxy_temp_path @PREFIX@/tmp/proxy;
  fastcgi_temp_path @PREFIX@/tmp/fastcgi;
  uwsgi_temp_path @PREFIX@/tmp/uwsgi;
  scgi_temp_path @PREFIX@/tmp/scgi;
  log_format osku '$request_uri | $http_x_osku_client_id | $http_x_osku_client_type | $http_x_osku_client_version | $http_accept';
  server {
    listen 127.0.0.1:@PORT@ ssl;
    server_name localhost;
    ssl_certificate @CERT@;
    ssl_certificate_key @KEY@;
    root @PREFIX@/www;
    default_type text/plain;
    access_log @PREFIX@/requests.log osku;
    location = /api/v1.0/Metadata/metadata {
      default_type application/json;
      try_files /metadata.json =503;
      error_page 503 /metadata-error.json;
    }
    location = /metadata-error.json { internal; default_type application/json; }
    location = / { try_files /echo.txt =404; }
    location ~ ^/[^/]*/latlong/$ { try_files /geo.txt =404; }
    location = /support { default_type text/html; }
  }
  # nginx's own counters, for the tests alone: on a socket in the prefix.
  server {
    listen unix:@PREFIX@/status.sock;
    access_log off;
    location = /status { stub_status; }
  }
}
)";
  conf.replace("@PREFIX@", QFile::encodeName(prefix));
  conf.replace("@PORT@", QByteArray::number(port));
  conf.replace("@CERT@", QFile::encodeName(authority.serverCertificate()));
  conf.replace("@KEY@", QFile::encodeName(authority.serverKey()));
  return conf;
}

// The accepted connections and the requests nginx has counted, its status
// query included, from stub_status's third line (" accepts handled requests").
std::optional<NginxServer::Counts> readCounters(const QString& socketPath) {
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(5000)) return std::nullopt;
  // HTTP/1.0 without keep-alive makes nginx close the connection after its answer, which is what
  // ends the read loop below.
  socket.write("GET /status HTTP/1.0\r\nHost: status\r\n\r\n");
  QByteArray answer;
  while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(5000)) answer += socket.readAll();
  // Bytes that arrived together with the close may still be buffered once the loop has ended.
  answer += socket.readAll();
  const QList<QByteArray> lines = answer.split('\n');
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    if (!lines[i].startsWith("server accepts handled requests")) continue;
    // A line such as " 5 5 7 " becomes 5, 5 and 7: the first is the connections, the last the
    // requests, and the middle one is dropped.
    const QList<QByteArray> numbers = lines[i + 1].simplified().split(' ');
    if (numbers.size() != 3) return std::nullopt;
    return NginxServer::Counts{numbers[0].toInt(), numbers[2].toInt()};
  }
  return std::nullopt;
}

}  // namespace

NginxServer::NginxServer(const TestCertificateAuthority& authority, quint16 port)
    : lock_(QStringLiteral("port-%1").arg(port)) {
  if (!authority.isValid() || !folder_.isValid()) {
    failure_ = QStringLiteral("no certificate authority or temporary folder");
    return;
  }
  const QString prefix = folder_.path();
  QDir().mkpath(prefix + QStringLiteral("/www"));
  // nginx makes the last folder of each temp path itself, but not the tmp folder above them.
  QDir().mkpath(prefix + QStringLiteral("/tmp"));
  QFile conf(prefix + QStringLiteral("/nginx.conf"));
  if (!conf.open(QIODevice::WriteOnly)) {
    failure_ = QStringLiteral("cannot write nginx.conf");
    return;
  }
  conf.write(configuration(prefix, authority, port));
  conf.close();

  nginx_ = std::make_unique<NginxProcess>(prefix, port);
  // Recorded before asking whether nginx serves, so the lock's next holder can stop it even if
  // this program dies early.
  lock_.recordServer(nginx_->processId());
  ok_ = nginx_->isServing();
  failure_ = nginx_->failure();
  // Read after start-up, so what was counted until then, this query included, is already in the
  // baseline.
  if (ok_) baseline_ = readCounters(prefix + QStringLiteral("/status.sock"));
}

// Members are destroyed in reverse order of declaration: nginx_ first, then the folder it serves
// from, and lock_ last, so the port's lock is held until nginx is gone.
NginxServer::~NginxServer() = default;

void NginxServer::serve(const QString& name, const QByteArray& content) {
  const QString path = folder_.path() + QStringLiteral("/www/") + name;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(content);
}

void NginxServer::remove(const QString& name) { QFile::remove(folder_.path() + QStringLiteral("/www/") + name); }

QStringList NginxServer::requestLog() const {
  QFile log(folder_.path() + QStringLiteral("/requests.log"));
  if (!log.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

std::optional<NginxServer::Counts> NginxServer::countsSinceStart() {
  if (!baseline_) return std::nullopt;
  const auto now = readCounters(folder_.path() + QStringLiteral("/status.sock"));
  if (!now) return std::nullopt;
  // Each status query is one connection and one request of its own.
  ++statusQueries_;
  // With a baseline of 2 and 2, one test request on a new connection and then the first query here
  // give 4 and 4, so 4 - 2 - 1 leaves 1 of each.
  return Counts{now->connections - baseline_->connections - statusQueries_,
                now->requests - baseline_->requests - statusQueries_};
}

void NginxServer::clearRequestLog() {
  // Truncated in place, not removed: nginx keeps the file open and would go on writing to a
  // deleted one.
  QFile log(folder_.path() + QStringLiteral("/requests.log"));
  if (log.open(QIODevice::WriteOnly | QIODevice::Truncate)) log.close();
}

}  // namespace testsupport
