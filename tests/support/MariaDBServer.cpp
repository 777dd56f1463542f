/*
 * Installs a MariaDB data folder, runs mariadbd on it and talks to it through the mariadb
 * command-line program. The constructor takes the port's lock, installs the data once, then starts
 * the server and polls it until SQL works. The account and table builders compose their SQL and
 * hand it to runSql(), as the start-up poll does. A separate function points the process's
 * deployment at the server, so a test calls both sides with the same user and password.
 */
#include "support/MariaDBServer.h"

#include "platform/settings/Deployment.h"
#include "support/PeerLog.h"
#include "support/SealedBox.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace testsupport {

namespace {

// Runs a program to its end with input on its standard input. Success returns standard output
// alone; failure appends standard error, so the same string serves as query output or as failure
// text.
QString runTool(const QString& program, const QStringList& arguments, const QByteArray& input, bool* ok) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForStarted(10000)) {
    *ok = false;
    return QStringLiteral("%1 did not start").arg(program);
  }
  process.write(input);
  // End of input tells the client that the SQL is complete. Without it the client would wait for
  // more until the 120 seconds ran out.
  process.closeWriteChannel();
  const bool finished = process.waitForFinished(120000);
  *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  return QString::fromUtf8(process.readAllStandardOutput()) +
         (*ok ? QString() : QString::fromUtf8(process.readAllStandardError()));
}

// Backslashes are doubled first; the other way round, the backslash added before a quote would be
// doubled too and the quote would end the string. So o'k becomes 'o\'k' and a\b becomes 'a\\b'.
QString sqlQuoted(const QString& text) {
  QString escaped = text;
  escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
  return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

}  // namespace

// lock_ is the first member, so it is taken before anything starts and released last, after the
// destructor has stopped the server and the data folder is gone.
MariaDBServer::MariaDBServer(const TlsFiles* tls) : lock_(std::make_unique<PeerLock>(QStringLiteral("port-6446"))) {
  running_ = start(tls);
}

bool MariaDBServer::start(const TlsFiles* tls) {
  if (!folder_.isValid()) {
    failure_ = QStringLiteral("no temporary folder");
    return false;
  }
  // With socket authentication root signs in by its system user name instead of a password. That
  // is why runSql() passes none, and why the tests have to run as root.
  bool ok = false;
  const QString installOutput =
      runTool(QStringLiteral("mariadb-install-db"),
              {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + dataFolder(), QStringLiteral("--user=root"),
               QStringLiteral("--auth-root-authentication-method=socket"), QStringLiteral("--skip-test-db")},
              {}, &ok);
  if (!ok) {
    failure_ = QStringLiteral("mariadb-install-db failed: ") + installOutput;
    return false;
  }
  // A server that fails to come up is started once more on the same data.
  return startServer(tls) || startServer(tls);
}

MariaDBServer::~MariaDBServer() {
  if (server_.state() != QProcess::NotRunning) {
    // mariadbd shuts down in order on terminate(), which can take a while; kill() is for a server
    // still running after 30 seconds.
    server_.terminate();
    if (!server_.waitForFinished(30000)) {
      server_.kill();
      server_.waitForFinished(5000);
    }
  }
}

QString MariaDBServer::dataFolder() const { return folder_.filePath(QStringLiteral("data")); }

bool MariaDBServer::startServer(const TlsFiles* tls) {
  const QString data = dataFolder();
  // --no-defaults has to stay first, as MariaDB programs accept it only there. It keeps the
  // machine's own configuration files from changing the server.
  QStringList arguments = {QStringLiteral("--no-defaults"),
                           QStringLiteral("--datadir=") + data,
                           QStringLiteral("--socket=") + folder_.filePath(QStringLiteral("mysqld.sock")),
                           QStringLiteral("--pid-file=") + folder_.filePath(QStringLiteral("mysqld.pid")),
                           QStringLiteral("--log-error=") + folder_.filePath(QStringLiteral("error.log")),
                           QStringLiteral("--port=%1").arg(kPort),
                           QStringLiteral("--bind-address=127.0.0.1"),
                           QStringLiteral("--user=root"),
                           QStringLiteral("--skip-name-resolve"),
                           QStringLiteral("--skip-log-bin"),
                           QStringLiteral("--innodb-buffer-pool-size=16M")};
  if (tls) {
    arguments << QStringLiteral("--ssl-ca=") + tls->caCertificate << QStringLiteral("--ssl-cert=") + tls->serverCertificate
              << QStringLiteral("--ssl-key=") + tls->serverKey;
  }
  server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  server_.start(QStringLiteral("mariadbd"), arguments);
  if (!server_.waitForStarted(10000)) {
    failure_ = QStringLiteral("mariadbd did not start");
    return false;
  }
  // The process id is 0 until the process runs, so it can be recorded only after waitForStarted().
  lock_->recordServer(server_.processId());
  // A started process does not accept SQL yet, so a trivial query is repeated until one succeeds.
  // The deadline is checked between tries only.
  const QDeadlineTimer deadline(60000);
  while (!deadline.hasExpired()) {
    if (server_.state() == QProcess::NotRunning) break;
    if (runSql(QStringLiteral("SELECT 1"))) return true;
    QThread::msleep(200);
  }
  failure_ = QStringLiteral("mariadbd did not come up: ") + lastLinesOf(folder_.filePath(QStringLiteral("error.log")));
  // start() may call this method again with the same QProcess, data folder and port, so a server
  // that never answered has to be gone first.
  if (server_.state() != QProcess::NotRunning) {
    server_.kill();
    server_.waitForFinished(5000);
  }
  return false;
}

// Output is filled on failure too, then with the error text. The client stops at the first failing
// statement, and the statements before it stay in effect.
bool MariaDBServer::runSql(const QString& sql, QString* output) const {
  bool ok = false;
  const QString text = runTool(QStringLiteral("mariadb"),
                               {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + folder_.filePath(QStringLiteral("mysqld.sock")),
                                QStringLiteral("--user=root"), QStringLiteral("--batch"), QStringLiteral("--skip-column-names")},
                               sql.toUtf8(), &ok);
  if (output) *output = text;
  return ok;
}

bool MariaDBServer::createDirectoryAccount(const QString& user, const QString& password) const {
  const QString account = sqlQuoted(user) + QStringLiteral("@'%'");
  // One arg() call fills both markers in a single pass, so a user name containing %2 stays as
  // written instead of receiving the password. A second call for the same user fails at CREATE
  // USER.
  return runSql(QStringLiteral("CREATE DATABASE IF NOT EXISTS qv_masterschema2024;"
                               "CREATE DATABASE IF NOT EXISTS qv_masterschema2024_k;"
                               "CREATE USER %1 IDENTIFIED VIA mysql_native_password USING PASSWORD(%2);"
                               "GRANT SELECT ON qv_masterschema2024.* TO %1;"
                               "GRANT SELECT ON qv_masterschema2024_k.* TO %1;")
                    .arg(account, sqlQuoted(password)));
}

bool MariaDBServer::createDirectoryTables() const {
  QString sql;
  // The databases may already exist from createDirectoryAccount(), so the two calls work in either
  // order. The tables may not: a second call fails.
  for (const char* schema : {"qv_masterschema2024", "qv_masterschema2024_k"}) {
    sql += QStringLiteral(
               "CREATE DATABASE IF NOT EXISTS %1;"
               "CREATE TABLE %1.qv_masterserverlist2024 (Id INT AUTO_INCREMENT PRIMARY KEY, IPAddress VARCHAR(64) NULL,"
               " Country VARCHAR(64) NULL, ServerName VARCHAR(128) NULL, ActiveUsers INT NULL, CPUStatus DOUBLE NULL,"
               " Production TINYINT NULL) DEFAULT CHARSET=utf8mb4;")
               .arg(QLatin1String(schema));
  }
  sql += QStringLiteral(
      "CREATE TABLE qv_masterschema2024_k.mastercustomerall2024 (UserName VARCHAR(128) NULL) DEFAULT CHARSET=utf8mb4;");
  return runSql(sql);
}

void useDirectoryDeployment(const QString& user, const QString& password, const QString& passphrase,
                            const QString& host) {
  // Starts from the deployment in force, so its other settings survive.
  // MainWindowSession::useLoopbackDeployment() begins with an empty one and would drop these, so
  // it has to be called before this.
  platform::Deployment deployment = platform::Deployment::current();
  deployment.databaseHost = host;
  deployment.databasePassphrase = passphrase;
  deployment.databaseUserBox = sealForDeployment(user.toUtf8(), passphrase);
  deployment.databasePasswordBox = sealForDeployment(password.toUtf8(), passphrase);
  platform::Deployment::setCurrentForTests(deployment);
}

}  // namespace testsupport
