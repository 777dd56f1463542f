/*
 * Opens a TCP connection, can turn it into TLS, and moves bytes over either with bounded waits.
 * connect() tries the resolved addresses in turn and hands the first connected non-blocking
 * descriptor to a stream. Reads and writes attempt the transfer first and go to pollUntil() only
 * when it cannot proceed. Whether tls_ is set selects OpenSSL or the plain socket, and startTls()
 * sets it only after a verified handshake. Received bytes pass through buffered_, which readSome()
 * empties before fill() receives more.
 */
#include "platform/net/TlsTcpStream.h"

#include "platform/net/SigpipeGuard.h"
#include "platform/net/TlsClientContext.h"
#include "platform/net/UniqueFd.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

struct AddressListFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

bool cancelled(const Cancellation* cancellation) { return cancellation != nullptr && cancellation->isCancelled(); }

// Waits for events on fd until deadline; false on time-out, error or cancellation.
bool pollUntil(int fd, short events, Clock::time_point deadline, const Cancellation* cancellation) {
  const int wakeFd = cancellation != nullptr ? cancellation->wakeFd() : -1;
  for (;;) {
    if (cancelled(cancellation)) return false;
    // Rounds down, so less than a millisecond left already counts as timed out. Recomputed on each
    // pass, so interrupted polls do not lengthen the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd entries[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    const int ready = ::poll(entries, wakeFd >= 0 ? 2 : 1, static_cast<int>(left.count()));
    // An event on the wake descriptor wins even when fd is ready too. Without a wake descriptor
    // the second entry is not polled and its revents stays 0. Errors on fd also return true; the
    // caller's next socket call then reports them.
    if (ready > 0) return entries[1].revents == 0;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// Non-blocking connect bounded by the I/O limit.
int connectOne(const addrinfo& address, Clock::time_point deadline, const Cancellation* cancellation) {
  UniqueFd fd(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol));
  if (fd.get() < 0) return -1;
  if (::connect(fd.get(), address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return -1;
    if (!pollUntil(fd.get(), POLLOUT, deadline, cancellation)) return -1;
    // Writability only says that the attempt has ended; SO_ERROR says whether it succeeded.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return -1;
  }
  // Hands the descriptor to the caller; on the earlier returns UniqueFd closes it.
  return fd.release();
}

bool isIpAddress(const QByteArray& host) {
  // Sized for IPv6, so the four bytes of an IPv4 address fit as well.
  in6_addr scratch{};
  return ::inet_pton(AF_INET, host.constData(), &scratch) == 1 || ::inet_pton(AF_INET6, host.constData(), &scratch) == 1;
}

}  // namespace

std::unique_ptr<TlsTcpStream> TlsTcpStream::connect(const QString& host, std::uint16_t port,
                                                    std::chrono::milliseconds ioLimit, Clock::time_point deadline,
                                                    std::shared_ptr<const Cancellation> cancellation) {
  if (cancelled(cancellation.get())) return nullptr;
  const QByteArray name = host.toUtf8();
  const QByteArray service = QByteArray::number(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (name.isEmpty() || ::getaddrinfo(name.constData(), service.constData(), &hints, &found) != 0) return nullptr;
  const std::unique_ptr<addrinfo, AddressListFree> list(found);
  // One limit covers all addresses together: with an ioLimit of 5 s, a first address that fails
  // after 4 s leaves 1 s for the rest.
  const auto connectLimit = std::min(Clock::now() + ioLimit, deadline);
  for (const addrinfo* address = list.get(); address; address = address->ai_next) {
    const int fd = connectOne(*address, connectLimit, cancellation.get());
    if (fd >= 0) {
      // Turns off Nagle's algorithm, so a small request is not held back until earlier data is
      // acknowledged.
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return std::make_unique<TlsTcpStream>(Passkey{}, fd, host, ioLimit, deadline, std::move(cancellation));
    }
    if (cancelled(cancellation.get())) return nullptr;
  }
  return nullptr;
}

TlsTcpStream::TlsTcpStream(Passkey, int fd, QString host, std::chrono::milliseconds ioLimit,
                           Clock::time_point deadline, std::shared_ptr<const Cancellation> cancellation)
    : fd_(fd), host_(std::move(host)), ioLimit_(ioLimit), deadline_(deadline), cancellation_(std::move(cancellation)) {}

TlsTcpStream::~TlsTcpStream() {
  // No quit command and no TLS close alert: the connection is simply dropped.
  std::optional<SigpipeGuard> guard;
  if (tls_) guard.emplace();
  // SSL_set_fd() leaves the descriptor with its owner, so freeing the session does not close it;
  // the stream does that itself, last.
  tls_.reset();
  context_.reset();
  ::close(fd_);
}

bool TlsTcpStream::waitFor(short events, Clock::time_point deadline) const {
  return pollUntil(fd_, events, deadline, cancellation_.get());
}

bool TlsTcpStream::isOver() const { return Clock::now() >= deadline_ || cancelled(cancellation_.get()); }

Clock::time_point TlsTcpStream::waitLimit() const {
  // Compared before adding, so a far deadline cannot overflow the sum.
  const auto now = Clock::now();
  // With an ioLimit of 10 s, a deadline 30 s away gives now + 10 s, and one 4 s away gives the
  // deadline itself.
  return deadline_ - now < ioLimit_ ? deadline_ : now + ioLimit_;
}

// May return fewer bytes than asked: with 30 buffered, a request for 100 gets those 30 without
// receiving more. 0 stands alike for end of stream, error, time-out and cancellation.
qsizetype TlsTcpStream::readSome(char* buffer, qsizetype maxBytes) {
  if (maxBytes <= 0) return 0;
  if (bufferedAt_ >= buffered_.size() && !fill()) return 0;
  const qsizetype take = std::min(maxBytes, buffered_.size() - bufferedAt_);
  std::memcpy(buffer, buffered_.constData() + bufferedAt_, static_cast<size_t>(take));
  bufferedAt_ += take;
  return take;
}

// Overwrites buffered_ from its start, so it may run only once everything in there has been handed
// out.
bool TlsTcpStream::fill() {
  constexpr qsizetype kChunk = 16384;
  std::optional<SigpipeGuard> guard;  // TLS reads may write (alerts, key updates)
  if (tls_) guard.emplace();
  // Fixed once for the whole call, so repeated waits share a single limit.
  const auto deadline = waitLimit();
  // A peer that keeps sending would otherwise be read on past the deadline.
  if (isOver()) return false;
  buffered_.resize(kChunk);
  bufferedAt_ = 0;
  for (;;) {
    short want = POLLIN;
    if (tls_) {
      // Tried before any wait, because OpenSSL may already hold decrypted bytes that polling the
      // socket would not reveal.
      const int got = SSL_read(tls_.get(), buffered_.data(), static_cast<int>(kChunk));
      if (got > 0) {
        buffered_.truncate(got);
        return true;
      }
      const int error = SSL_get_error(tls_.get(), got);
      // SSL_get_error() also looks at the thread's error queue, so entries left here could distort
      // the verdict on a later call.
      ERR_clear_error();
      if (error == SSL_ERROR_WANT_WRITE) want = POLLOUT;
      else if (error != SSL_ERROR_WANT_READ) break;
    } else {
      const ssize_t got = ::recv(fd_, buffered_.data(), static_cast<size_t>(kChunk), 0);
      if (got > 0) {
        buffered_.truncate(got);
        return true;
      }
      if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
    }
    if (!waitFor(want, deadline)) break;
  }
  // The buffer was resized to a full chunk beforehand; left that way, its 16384 bytes would pass
  // for received data.
  buffered_.clear();
  return false;
}

// The whole write shares one limit, however many sends it takes. After false, part of the bytes
// may already have gone out.
bool TlsTcpStream::writeAll(const QByteArray& bytes) {
  std::optional<SigpipeGuard> guard;  // plain sends say MSG_NOSIGNAL themselves
  if (tls_) guard.emplace();
  const auto deadline = waitLimit();
  if (isOver()) return false;
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    short want = POLLOUT;
    const qsizetype left = bytes.size() - sent;
    if (tls_) {
      // The length is capped because SSL_write() takes an int. After a want-read or want-write
      // result OpenSSL expects the same call again, which holds here since sent has not moved.
      const int put = SSL_write(tls_.get(), bytes.constData() + sent, static_cast<int>(std::min<qsizetype>(left, INT32_MAX)));
      if (put > 0) {
        sent += put;
        continue;
      }
      const int error = SSL_get_error(tls_.get(), put);
      ERR_clear_error();
      if (error == SSL_ERROR_WANT_READ) want = POLLIN;
      else if (error != SSL_ERROR_WANT_WRITE) return false;
    } else {
      const ssize_t put = ::send(fd_, bytes.constData() + sent, static_cast<size_t>(left), MSG_NOSIGNAL);
      if (put > 0) {
        sent += put;
        continue;
      }
      if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    }
    if (!waitFor(want, deadline)) return false;
  }
  return true;
}

bool TlsTcpStream::startTls() {
  // Plain bytes that arrived before the upgrade would be read as if they came
  // over TLS; a conforming server sends none, so their presence is refused.
  if (tls_ || bufferedAt_ < buffered_.size()) return false;
  std::shared_ptr<SSL_CTX> context = tlsClientContext();
  if (!context) return false;
  // Kept in a local until the handshake is verified, so the early returns free it and isSecure()
  // stays false.
  std::unique_ptr<SSL, TlsFree> tls(SSL_new(context.get()));
  if (!tls || SSL_set_fd(tls.get(), fd_) != 1) return false;

  const QByteArray name = host_.toUtf8();
  if (isIpAddress(name)) {
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls.get()), name.constData()) != 1) return false;
  } else {
    if (SSL_set1_host(tls.get(), name.constData()) != 1) return false;
    // Server Name Indication carries only host names, so the address branch sends none.
    SSL_set_tlsext_host_name(tls.get(), name.constData());
  }

  // Bounds the whole handshake, not each of its round trips.
  const auto deadline = waitLimit();
  const SigpipeGuard guard;
  for (;;) {
    const int result = SSL_connect(tls.get());
    if (result == 1) break;
    const int error = SSL_get_error(tls.get(), result);
    ERR_clear_error();
    short want = 0;
    if (error == SSL_ERROR_WANT_READ) want = POLLIN;
    else if (error == SSL_ERROR_WANT_WRITE) want = POLLOUT;
    else return false;
    if (!waitFor(want, deadline)) return false;
  }
  if (SSL_get_verify_result(tls.get()) != X509_V_OK) return false;
  // From here on, reads and writes go through OpenSSL.
  context_ = std::move(context);
  tls_ = std::move(tls);
  return true;
}

}  // namespace platform
