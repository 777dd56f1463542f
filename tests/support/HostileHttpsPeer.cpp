/*
 * Plays an HTTPS server that can misbehave on purpose: endless, oversized, trickling or absent
 * replies, and handshakes left hanging. Its sockets live on the peer's own thread under anchor_.
 * Listener passes an accepted connection either to TLS, and from there to an Exchange, or to a
 * StalledHandshake. An Exchange reads one request head, looks up the reply for its route and plays
 * it. Replies, request counts and the stall countdown are guarded by mutex_, so a test can change
 * them from its own thread.
 */
#include "support/HostileHttpsPeer.h"

#include "platform/threading/ThreadSanitizerHandOver.h"

#include "support/TestCertificateAuthority.h"

#include <QFile>
#include <QMetaObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace testsupport {

namespace {

constexpr qint64 kChunk = 64 * 1024;
// Writes wait while this much is still queued, so the peer sends only as
// fast as the client takes.
constexpr qint64 kQueued = 256 * 1024;

// The "/api/" prefix is tested first, so "/api/latlong/x" is metadata; a path that matches
// neither, even an empty one, is echo.
HostileHttpsPeer::Route routeOf(const QByteArray& path) {
  if (path.startsWith("/api/")) return HostileHttpsPeer::Route::metadata;
  if (path.contains("/latlong/")) return HostileHttpsPeer::Route::geolocation;
  return HostileHttpsPeer::Route::echo;
}

// One accepted connection: reads the request head, then plays its reply.
class Exchange : public QObject {
 public:
  // The socket becomes a child of the exchange, so deleting the exchange ends the connection too.
  // encryptedBytesWritten drives pump(), since it tells that queued data has left for the network.
  Exchange(HostileHttpsPeer& peer, QSslSocket* socket, QObject* parent)
      : QObject(parent), peer_(peer), socket_(socket) {
    peer_.connectionOpened();
    socket_->setParent(this);
    connect(socket_, &QSslSocket::readyRead, this, [this] { readHead(); });
    connect(socket_, &QSslSocket::encryptedBytesWritten, this, [this] { pump(); });
    connect(socket_, &QSslSocket::disconnected, this, [this] { finish(); });
    connect(socket_, &QSslSocket::errorOccurred, this, [this] { finish(); });
  }
  ~Exchange() override { peer_.connectionClosed(); }

 private:
  void readHead() {
    if (started_) {
      socket_->readAll();
      return;
    }
    head_ += socket_->readAll();
    // The head may arrive in pieces, so it is gathered until its blank line.
    const qsizetype end = head_.indexOf("\r\n\r\n");
    if (end < 0) return;
    // Has to be set before start(), since pump() does nothing until then.
    started_ = true;
    const QList<QByteArray> requestLine = head_.left(head_.indexOf("\r\n")).split(' ');
    // "GET /api/x HTTP/1.1" yields "/api/x"; a line without a second word yields an empty path.
    const HostileHttpsPeer::Route route = routeOf(requestLine.value(1));
    peer_.countRequest(route);
    // A copy, so a later setReply() does not alter a reply under way.
    reply_ = peer_.replyFor(route);
    start();
  }

  void start() {
    using Kind = HostileHttpsPeer::Reply::Kind;
    switch (reply_.kind) {
      case Kind::body:
        socket_->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                       QByteArray::number(reply_.body.size()) + "\r\n\r\n" + reply_.body);
        peer_.addSent(reply_.body.size());
        // Qt sends what is still queued before it closes.
        socket_->disconnectFromHost();
        return;
      case Kind::endless:
        socket_->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                       "Transfer-Encoding: chunked\r\n\r\n");
        pump();
        return;
      case Kind::oversize:
        socket_->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                       QByteArray::number(reply_.oversizeBytes) + "\r\n\r\n");
        pump();
        return;
      case Kind::trickle: {
        socket_->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n"
                       "Content-Length: 1000000\r\n\r\n");
        // One byte per tick against a promised million: at 100 ms a byte, the body would take over
        // 27 hours. The timer is a child and stops with the exchange.
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
          socket_->write("1");
          peer_.addSent(1);
        });
        timer->start(reply_.trickleMs);
        return;
      }
      case Kind::silent:
        return;
    }
  }

  // Keeps a streaming reply's queue filled while the client reads.
  void pump() {
    using Kind = HostileHttpsPeer::Reply::Kind;
    if (!started_ || finished_) return;
    if (reply_.kind != Kind::endless && reply_.kind != Kind::oversize) return;
    static const QByteArray filler(kChunk, '[');
    // From an empty queue, four 64 KiB pieces reach the 256 KiB limit and end the loop;
    // encryptedBytesWritten starts it again.
    while (socket_->state() == QAbstractSocket::ConnectedState &&
           socket_->encryptedBytesToWrite() + socket_->bytesToWrite() < kQueued) {
      if (reply_.kind == Kind::endless) {
        // The size line reads "10000", hex for 65536. No zero-size chunk is ever sent, so the body
        // has no end.
        socket_->write(QByteArray::number(kChunk, 16) + "\r\n" + filler + "\r\n");
        peer_.addSent(kChunk);
      } else {
        const qint64 left = reply_.oversizeBytes - oversizeSent_;
        if (left <= 0) {
          socket_->disconnectFromHost();
          return;
        }
        // With 100000 bytes to send, the pieces are 65536 and 34464.
        const qint64 piece = std::min(left, kChunk);
        socket_->write(filler.left(piece));
        oversizeSent_ += piece;
        peer_.addSent(piece);
      }
    }
  }

  void finish() {
    // A broken connection can raise both errorOccurred and disconnected. Deletion is put off
    // because this runs inside a signal of the socket the exchange owns.
    if (finished_) return;
    finished_ = true;
    deleteLater();
  }

  HostileHttpsPeer& peer_;
  QSslSocket* socket_;
  QByteArray head_;
  bool started_ = false;
  bool finished_ = false;
  HostileHttpsPeer::Reply reply_;
  qint64 oversizeSent_ = 0;
};

// A connection accepted while the peer holds handshakes: whatever the client
// sends is read and dropped, and nothing is ever answered.
class StalledHandshake : public QObject {
 public:
  // Takes the raw descriptor into a plain TCP socket, so the client's TLS greeting meets no TLS
  // code and its handshake stays open.
  StalledHandshake(HostileHttpsPeer& peer, qintptr descriptor, QObject* parent) : QObject(parent), peer_(peer) {
    peer_.stalledHandshakeOpened();
    socket_.setSocketDescriptor(descriptor);
    connect(&socket_, &QTcpSocket::readyRead, this, [this] { socket_.readAll(); });
    connect(&socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &QObject::deleteLater);
  }
  ~StalledHandshake() override { peer_.stalledHandshakeClosed(); }

 private:
  HostileHttpsPeer& peer_;
  QTcpSocket socket_;
};

// Hands each connection to TLS, or holds it while the peer does not answer handshakes.
class Listener : public QSslServer {
 public:
  Listener(HostileHttpsPeer& peer, QObject* parent) : QSslServer(parent), peer_(peer) {}

 protected:
  void incomingConnection(qintptr descriptor) override {
    // Decided once per connection, so a change affects only those accepted later.
    if (peer_.answersHandshakes()) {
      QSslServer::incomingConnection(descriptor);
      return;
    }
    new StalledHandshake(peer_, descriptor, parent());  // deletes itself when the client hangs up
  }

 private:
  HostileHttpsPeer& peer_;
};

QSslConfiguration serverConfiguration(const TestCertificateAuthority& authority) {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificateChain(QSslCertificate::fromPath(authority.serverCertificate()));
  QFile keyFile(authority.serverKey());
  keyFile.open(QIODevice::ReadOnly);
  // The key must be RSA in PEM form; another kind gives a null key.
  configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
  configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
  return configuration;
}

}  // namespace

HostileHttpsPeer::HostileHttpsPeer(const TestCertificateAuthority& authority) {
  const QSslConfiguration configuration = serverConfiguration(authority);
  anchor_.moveToThread(&thread_);
  thread_.start();
  // The server and every exchange live on the peer's thread. Qt's queue
  // orders the hand-over with locks of its own; the marks let a
  // ThreadSanitizer build see that order too.
  platform::tsan::handOver(this);
  const platform::tsan::UnrecordedScope queueing;
  // Blocks until the lambda is done, so listening_ is settled when the constructor returns. It
  // runs on the peer's thread because anchor_ was moved there.
  QMetaObject::invokeMethod(
      &anchor_,
      [this, configuration] {
        platform::tsan::takeOver(this);
        auto* server = new Listener(*this, &anchor_);
        server->setSslConfiguration(configuration);
        QObject::connect(server, &QSslServer::pendingConnectionAvailable, server, [this, server] {
          // One signal may stand for several connections, so the queue is emptied.
          while (server->hasPendingConnections()) {
            auto* socket = qobject_cast<QSslSocket*>(server->nextPendingConnection());
            if (socket) new Exchange(*this, socket, &anchor_);  // deletes itself when the connection ends
          }
        });
        listening_ = server->listen(QHostAddress::LocalHost, kPort);
      },
      Qt::BlockingQueuedConnection);
}

HostileHttpsPeer::~HostileHttpsPeer() {
  // Exchanges still running go with the thread's objects.
  platform::tsan::handOver(this);
  {
    const platform::tsan::UnrecordedScope queueing;
    // Sockets and timers have to be destroyed on the thread they live on, so this happens there
    // while its event loop still runs; only then is the thread stopped and joined.
    QMetaObject::invokeMethod(
        &anchor_,
        [this] {
          platform::tsan::takeOver(this);
          qDeleteAll(anchor_.children());
        },
        Qt::BlockingQueuedConnection);
  }
  thread_.quit();
  thread_.wait();
}

void HostileHttpsPeer::setReply(Route route, Reply reply) {
  const std::lock_guard lock(mutex_);
  replies_[route] = std::move(reply);
}

// Gives the three routes that routeOf() tells apart short, complete answers; a test can then
// replace one with setReply().
void HostileHttpsPeer::serveDirectory(const QByteArray& metadata) {
  setReply(Route::metadata, body(metadata));
  setReply(Route::echo, body("127.0.0.1\n"));
  setReply(Route::geolocation, body("52.52,13.405\n"));
}

HostileHttpsPeer::Reply HostileHttpsPeer::replyFor(Route route) const {
  const std::lock_guard lock(mutex_);
  const auto found = replies_.find(route);
  return found == replies_.end() ? Reply{} : found->second;
}

int HostileHttpsPeer::requests(Route route) const {
  const std::lock_guard lock(mutex_);
  const auto found = requests_.find(route);
  return found == requests_.end() ? 0 : found->second;
}

void HostileHttpsPeer::countRequest(Route route) {
  const std::lock_guard lock(mutex_);
  ++requests_[route];
  // After stallHandshakesAfter(route, 2), the first matching request leaves 1 and the second
  // reaches 0, which turns stalling on. That second request still gets its reply, as its handshake
  // is over.
  if (stallAfterRoute_ == route && --requestsBeforeStall_ <= 0) {
    stallAfterRoute_.reset();
    stalling_ = true;
  }
}

void HostileHttpsPeer::stallHandshakesAfter(Route route, int requests) {
  const std::lock_guard lock(mutex_);
  if (requests <= 0) {
    stalling_ = true;
    return;
  }
  stallAfterRoute_ = route;
  requestsBeforeStall_ = requests;
}

// Also cancels a countdown still running. Connections already held stay unanswered.
void HostileHttpsPeer::answerHandshakes() {
  const std::lock_guard lock(mutex_);
  stallAfterRoute_.reset();
  stalling_ = false;
}

}  // namespace testsupport
