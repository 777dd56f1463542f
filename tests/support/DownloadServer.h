#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "support/NginxProcess.h"
#include "support/TestCertificateAuthority.h"

#include <memory>

namespace testsupport {

// A real HTTPS download host on 127.0.0.1: nginx serving static files from a
// temporary folder, with a certificate from a throw-away test CA. Clients
// trust it only by being pointed at caFile() (CURL_CA_BUNDLE for curl); the
// machine's trust store is never touched. Stopped when dropped.
class DownloadServer {
 public:
  DownloadServer();
  ~DownloadServer();
  DownloadServer(const DownloadServer&) = delete;
  DownloadServer& operator=(const DownloadServer&) = delete;

  bool isRunning() const { return running_; }
  QString failure() const { return failure_; }  // why it did not start

  QString host() const;  // "127.0.0.1:<port>"
  QString caFile() const;

  // Serves content at the address path (e.g. "/a/b.pkg"); remove() stops it.
  void serve(const QString& addressPath, const QByteArray& content) const;
  void remove(const QString& addressPath) const;

 private:
  bool start();

  QTemporaryDir folder_;
  TestCertificateAuthority authority_;
  std::unique_ptr<NginxProcess> nginx_;
  quint16 port_ = 0;
  bool running_ = false;
  QString failure_;
};

}  // namespace testsupport
