#pragma once

#include <QByteArray>
#include <QString>

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

// One accepted connection of a scripted peer, driven by the test's script.
class PeerConnection {
 public:
  struct Packet {
    std::uint8_t seq = 0;
    QByteArray payload;
  };

  PeerConnection(int fd, SSL_CTX* tlsContext);
  ~PeerConnection();
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;

  bool send(const QByteArray& bytes);
  bool sendPacket(const QByteArray& payload, std::uint8_t seq);
  // Sends bytes a few at a time with a pause between the pieces.
  bool sendInPieces(const QByteArray& bytes, int pieceSize, std::chrono::milliseconds pause);
  // Reads one framed packet; false on time-out or when the client closed.
  bool readPacket(Packet& packet, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // True when the client closes the connection within timeout without sending anything.
  bool closedWithoutSending(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Server side of the TLS upgrade.
  bool acceptTls();

 private:
  bool readExact(char* out, qsizetype count, std::chrono::steady_clock::time_point deadline);
  int fd_;
  SSL_CTX* context_;
  SSL* tls_ = nullptr;
};

// A MySQL peer on 127.0.0.1 that plays a script for every connection it
// accepts, each on a thread of its own. Port 0 picks a free port.
class ScriptedMySQLPeer {
 public:
  using Script = std::function<void(PeerConnection&)>;

  explicit ScriptedMySQLPeer(Script script, std::uint16_t port = 0);
  ~ScriptedMySQLPeer();
  ScriptedMySQLPeer(const ScriptedMySQLPeer&) = delete;
  ScriptedMySQLPeer& operator=(const ScriptedMySQLPeer&) = delete;

  // Certificate and key for acceptTls() on the connections accepted from now on.
  bool useCertificate(const QString& certificatePem, const QString& keyPem);

  std::uint16_t port() const { return port_; }
  int connectionsAccepted() const { return accepted_.load(); }

 private:
  void acceptLoop();

  Script script_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
  };
  // Every context made so far, the one in use last. Added to by the test's
  // thread and read by the accept thread, both under mutex_; none is freed
  // before the sessions that may use it have ended.
  std::vector<std::unique_ptr<SSL_CTX, ContextFree>> tlsContexts_;
  std::mutex mutex_;
  std::vector<std::thread> sessions_;
  std::thread acceptor_;
};

}  // namespace testsupport
