/*
 * Plays the server side of a MySQL connection from a script that the test supplies. An accept
 * thread polls the loopback socket and gives each client a session thread, which wraps the
 * descriptor in a PeerConnection and runs the script on it. Reads and writes start in plain text
 * and move to TLS once acceptTls() has created the session object. Certificates and the session
 * list are shared between the test's thread and the accept thread under one mutex.
 */
#include "support/ScriptedMySQLPeer.h"

#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Less than a whole millisecond left rounds down to 0 and counts as expired. A client that hung up
// also makes the socket readable, and the read that follows then reports the end.
bool waitReadable(int fd, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, static_cast<int>(left)) > 0;
}

}  // namespace

// Takes over the descriptor, which the destructor closes, but only borrows the context.
PeerConnection::PeerConnection(int fd, SSL_CTX* tlsContext) : fd_(fd), context_(tlsContext) {}

PeerConnection::~PeerConnection() {
  if (tls_) SSL_free(tls_);
  ::close(fd_);
}

bool PeerConnection::send(const QByteArray& bytes) {
  if (tls_) return SSL_write(tls_, bytes.constData(), static_cast<int>(bytes.size())) == bytes.size();
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    // A plain send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to
    // a closed client into a failure instead of a SIGPIPE that would end the test program.
    const ssize_t put = ::send(fd_, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
    if (put <= 0) return false;
    sent += put;
  }
  return true;
}

// The header is a three-byte length, lowest byte first, then the sequence number: 300 bytes with
// seq 2 give 2C 01 00 02. The payload must therefore stay below 16 MiB.
bool PeerConnection::sendPacket(const QByteArray& payload, std::uint8_t seq) {
  QByteArray frame;
  const auto length = static_cast<std::uint32_t>(payload.size());
  frame.append(static_cast<char>(length & 0xFF));
  frame.append(static_cast<char>((length >> 8) & 0xFF));
  frame.append(static_cast<char>((length >> 16) & 0xFF));
  frame.append(static_cast<char>(seq));
  return send(frame + payload);
}

// pieceSize must be positive or the loop would not advance. Ten bytes in pieces of 4 go out as 4,
// 4 and 2, with a pause after the last one too.
bool PeerConnection::sendInPieces(const QByteArray& bytes, int pieceSize, std::chrono::milliseconds pause) {
  for (qsizetype at = 0; at < bytes.size(); at += pieceSize) {
    if (!send(bytes.mid(at, pieceSize))) return false;
    std::this_thread::sleep_for(pause);
  }
  return true;
}

bool PeerConnection::readExact(char* out, qsizetype count, Clock::time_point deadline) {
  qsizetype have = 0;
  while (have < count) {
    // TLS may already hold decrypted bytes from an earlier record. The socket does not show those
    // as readable, so polling for them could run into the deadline.
    if (!(tls_ && SSL_pending(tls_) > 0) && !waitReadable(fd_, deadline)) return false;
    const int got = tls_ ? SSL_read(tls_, out + have, static_cast<int>(count - have))
                         : static_cast<int>(::recv(fd_, out + have, static_cast<size_t>(count - have), 0));
    if (got <= 0) return false;
    have += got;
  }
  return true;
}

bool PeerConnection::readPacket(Packet& packet, std::chrono::milliseconds timeout) {
  // One deadline covers header and payload together, so a slow client gets no second allowance.
  const auto deadline = Clock::now() + timeout;
  char header[4];
  if (!readExact(header, 4, deadline)) return false;
  const qsizetype length = static_cast<unsigned char>(header[0]) | static_cast<unsigned char>(header[1]) << 8 |
                           static_cast<unsigned char>(header[2]) << 16;
  packet.seq = static_cast<std::uint8_t>(header[3]);
  packet.payload = QByteArray(length, '\0');
  return length == 0 || readExact(packet.payload.data(), length, deadline);
}

bool PeerConnection::closedWithoutSending(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  if (!waitReadable(fd_, deadline)) return false;
  char byte;
  // Peeking leaves a byte that did arrive in the queue for a later readPacket().
  return ::recv(fd_, &byte, 1, MSG_PEEK) == 0;
}

bool PeerConnection::acceptTls() {
  if (!context_) return false;
  tls_ = SSL_new(context_);
  if (!tls_ || SSL_set_fd(tls_, fd_) != 1) return false;
  // Bounds each blocking receive in the handshake to five seconds, so a silent client cannot hold
  // the session thread. The limit stays on the socket afterwards.
  timeval limit{5, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return SSL_accept(tls_) == 1;
}

ScriptedMySQLPeer::ScriptedMySQLPeer(Script script, std::uint16_t port) : script_(std::move(script)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 16) != 0) {
    qWarning("scripted peer: cannot listen on port %u", port);
    return;
  }
  // With port 0 the system picks the port, so the real number is read back here. When listening
  // fails, port() stays 0 and no thread starts.
  socklen_t length = sizeof address;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

// The accept thread is joined first, so no session can be added after the list is taken. The joins
// then wait for every script to return.
ScriptedMySQLPeer::~ScriptedMySQLPeer() {
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> sessions;
  {
    std::lock_guard lock(mutex_);
    sessions.swap(sessions_);
  }
  for (std::thread& session : sessions) session.join();
  ::close(listenFd_);
}

bool ScriptedMySQLPeer::useCertificate(const QString& certificatePem, const QString& keyPem) {
  std::unique_ptr<SSL_CTX, ContextFree> context(SSL_CTX_new(TLS_server_method()));
  const bool ready =
      context &&
      SSL_CTX_use_certificate_chain_file(context.get(), QFile::encodeName(certificatePem).constData()) == 1 &&
      SSL_CTX_use_PrivateKey_file(context.get(), QFile::encodeName(keyPem).constData(), SSL_FILETYPE_PEM) == 1;
  std::lock_guard lock(mutex_);
  // A failed load is stored as null, so later connections refuse TLS instead of using the previous
  // certificate.
  tlsContexts_.push_back(ready ? std::move(context) : nullptr);
  return ready;
}

void ScriptedMySQLPeer::acceptLoop() {
  while (!stopping_) {
    pollfd entry{listenFd_, POLLIN, 0};
    // Waking every 50 ms lets the loop notice stopping_ without a client having to connect.
    if (::poll(&entry, 1, 50) <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++accepted_;
    std::lock_guard lock(mutex_);
    SSL_CTX* context = tlsContexts_.empty() ? nullptr : tlsContexts_.back().get();
    sessions_.emplace_back([this, fd, context] {
      PeerConnection connection(fd, context);
      script_(connection);
    });
  }
}

}  // namespace testsupport
