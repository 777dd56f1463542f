#pragma once

#include "support/PeerLock.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// A throw-away MariaDB on 127.0.0.1 port 6446 (the port the directory client
// always uses), with its data folder and unix socket in a temporary folder.
// It holds the "port-6446" peer lock while it runs, so programs that need the
// port wait for each other. Start it once per test program (SetUpTestSuite or
// a gtest Environment): installing the data folder takes a few seconds.
class MariaDBServer {
 public:
  static constexpr int kPort = 6446;

  struct TlsFiles {
    QString caCertificate;
    QString serverCertificate;
    QString serverKey;
  };

  // Plain when tls is null; otherwise the server offers TLS with these files.
  explicit MariaDBServer(const TlsFiles* tls = nullptr);
  ~MariaDBServer();
  MariaDBServer(const MariaDBServer&) = delete;
  MariaDBServer& operator=(const MariaDBServer&) = delete;

  bool isRunning() const { return running_; }
  // Why start-up failed, for the test's failure message.
  QString failure() const { return failure_; }

  // Runs SQL as the server's root over the unix socket; output (tab-separated) in *output.
  bool runSql(const QString& sql, QString* output = nullptr) const;

  // Creates both directory schemas with their empty tables: the server list
  // (IPAddress, Country, ServerName, ActiveUsers, CPUStatus, Production) in
  // each, and the customer table (UserName) in the second.
  bool createDirectoryTables() const;

  // Creates a mysql_native_password account that may read both directory schemas.
  bool createDirectoryAccount(const QString& user, const QString& password) const;

 private:
  bool start(const TlsFiles* tls);
  bool startServer(const TlsFiles* tls);
  QString dataFolder() const;

  std::unique_ptr<PeerLock> lock_;
  QTemporaryDir folder_;
  QProcess server_;
  bool running_ = false;
  QString failure_;
};

// Makes the deployment in force point the directory client at 127.0.0.1 with
// this account, sealed under passphrase as a real deployment stores it.
void useDirectoryDeployment(const QString& user, const QString& password,
                            const QString& passphrase = QStringLiteral("a test pass phrase"),
                            const QString& host = QStringLiteral("127.0.0.1"));

}  // namespace testsupport
