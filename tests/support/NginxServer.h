#pragma once

#include "support/NginxProcess.h"
#include "support/PeerLock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace testsupport {

class TestCertificateAuthority;

// A real nginx serving HTTPS on 127.0.0.1:8443 (HTTP/1.1 with keep-alive) from a folder the test writes,
// with the server certificate of a TestCertificateAuthority. Holds the port's
// peer lock for its lifetime and stops nginx when dropped. Every request is
// logged one per line as
//   <request_uri> | <X-Osku-Client-Id> | <X-Osku-Client-Type> | <X-Osku-Client-Version> | <Accept>
// Routes:
//   /api/v1.0/Metadata/metadata  the file "metadata.json"; when that file is
//                                missing, status 503 with "metadata-error.json"
//   /                            the file "echo.txt" (the public-address echo)
//   /<anything>/latlong/         the file "geo.txt" (the geolocation reply)
//   /support                     the file "support", as an HTML page
//   anything else                the file of that path under the served folder
class NginxServer {
 public:
  static constexpr int kPort = 8443;

  // port: another one than kPort only where nothing else of Osku's needs the peer.
  explicit NginxServer(const TestCertificateAuthority& authority, quint16 port = kPort);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  bool ok() const { return ok_; }
  QString failure() const { return failure_; }

  // Writes (or, with remove, deletes) one served file; name may hold folders.
  void serve(const QString& name, const QByteArray& content);
  void remove(const QString& name);

  // The request lines logged so far, and a way to forget them.
  QStringList requestLog() const;
  void clearRequestLog();

  // The connections nginx accepted and the requests it read since it began
  // to serve, its own start-up check and these queries left out; empty when
  // its counters cannot be read.
  struct Counts {
    int connections = 0;
    int requests = 0;
  };
  std::optional<Counts> countsSinceStart();

 private:
  PeerLock lock_;
  QTemporaryDir folder_;
  std::unique_ptr<NginxProcess> nginx_;
  bool ok_ = false;
  QString failure_;
  std::optional<Counts> baseline_;
  int statusQueries_ = 0;
};

}  // namespace testsupport
