#pragma once

#include "support/PeerLock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>

namespace testsupport {

class TestCertificateAuthority;

// An HTTPS peer on 127.0.0.1:8443 that answers each of Osku's three web
// routes the way a test tells it, well-behaved or not. It runs on a thread of
// its own, so a client on the GUI thread is measured alone, and holds the
// port's peer lock while it lives. Every reply closes its connection.
class HostileHttpsPeer {
 public:
  static constexpr quint16 kPort = 8443;

  enum class Route { metadata, echo, geolocation };

  struct Reply {
    enum class Kind {
      body,      // status 200 and body, at once
      endless,   // a chunked body that never ends, sent as fast as it is read
      trickle,   // a large announced body, one byte every trickleMs
      oversize,  // an announced body of oversizeBytes, sent as fast as it is read
      silent,    // nothing at all: the request is read and the connection held open
    };
    Kind kind = Kind::body;
    QByteArray body;
    int trickleMs = 100;
    qint64 oversizeBytes = 0;
  };

  static Reply body(QByteArray content) { return Reply{Reply::Kind::body, std::move(content), 0, 0}; }
  static Reply endless() { return Reply{Reply::Kind::endless, {}, 0, 0}; }
  static Reply trickle(int everyMs = 100) { return Reply{Reply::Kind::trickle, {}, everyMs, 0}; }
  static Reply oversize(qint64 bytes) { return Reply{Reply::Kind::oversize, {}, 0, bytes}; }
  static Reply silent() { return Reply{Reply::Kind::silent, {}, 0, 0}; }

  explicit HostileHttpsPeer(const TestCertificateAuthority& authority);
  ~HostileHttpsPeer();
  HostileHttpsPeer(const HostileHttpsPeer&) = delete;
  HostileHttpsPeer& operator=(const HostileHttpsPeer&) = delete;

  bool ok() const { return listening_; }

  void setReply(Route route, Reply reply);
  // Answers the metadata route with metadata, and the echo and geolocation
  // with a loopback address at 52.52, 13.405.
  void serveDirectory(const QByteArray& metadata);

  // From the moment the peer has read `requests` more requests on route (0:
  // at once), every new connection is held in its handshake; answerHandshakes()
  // lets the connections accepted after it handshake again. Connections held
  // before stay held.
  void stallHandshakesAfter(Route route, int requests);
  void answerHandshakes();
  // Held connections the client has not closed yet.
  int stalledHandshakes() const { return stalled_.load(); }

  // Requests seen on a route, connections still open, and body bytes sent.
  int requests(Route route) const;
  int openConnections() const { return open_.load(); }
  qint64 bodyBytesSent() const { return sent_.load(); }

  // Used by the peer's own thread.
  Reply replyFor(Route route) const;
  void countRequest(Route route);
  bool answersHandshakes() const { return !stalling_.load(); }
  void stalledHandshakeOpened() { ++stalled_; }
  void stalledHandshakeClosed() { --stalled_; }
  void connectionOpened() { ++open_; }
  void connectionClosed() { --open_; }
  void addSent(qint64 bytes) { sent_ += bytes; }

 private:
  PeerLock lock_{QStringLiteral("port-8443")};
  mutable std::mutex mutex_;
  std::map<Route, Reply> replies_;
  std::map<Route, int> requests_;
  // The route whose next requests set stalling_, and how many are still to come.
  std::optional<Route> stallAfterRoute_;
  int requestsBeforeStall_ = 0;
  std::atomic<bool> stalling_{false};
  std::atomic<int> stalled_{0};
  std::atomic<int> open_{0};
  std::atomic<qint64> sent_{0};
  QThread thread_;
  // Lives on thread_; the server and every exchange are its children.
  QObject anchor_;
  std::atomic<bool> listening_{false};
};

}  // namespace testsupport
