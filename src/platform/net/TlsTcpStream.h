#pragma once

#include "platform/net/ByteStream.h"
#include "platform/threading/Cancellation.h"

#include <QString>

#include <openssl/ssl.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace platform {

// A TCP connection with a time limit on every read request and every write,
// (a read request that is answered from bytes already received takes no time),
// upgraded in place to TLS on request. The peer's certificate must chain to the
// default trust store (which honours SSL_CERT_FILE and SSL_CERT_DIR) and name
// the host, or its IP address when the host is one.
class TlsTcpStream final : public ByteStream {
 public:
  // Null when the host cannot be resolved or reached within ioLimit, which
  // then bounds every read request and every write of the stream. No wait of
  // the stream (the connect included) lasts past deadline: once it has passed,
  // every read and write fails at once. The same holds from the moment
  // cancellation, when given, is cancelled.
  static std::unique_ptr<TlsTcpStream> connect(
      const QString& host, std::uint16_t port, std::chrono::milliseconds ioLimit,
      std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max(),
      std::shared_ptr<const Cancellation> cancellation = nullptr);
  struct Passkey {
   private:
    friend class TlsTcpStream;
    Passkey() = default;
  };
  TlsTcpStream(Passkey, int fd, QString host, std::chrono::milliseconds ioLimit,
               std::chrono::steady_clock::time_point deadline, std::shared_ptr<const Cancellation> cancellation);
  ~TlsTcpStream() override;
  TlsTcpStream(const TlsTcpStream&) = delete;
  TlsTcpStream& operator=(const TlsTcpStream&) = delete;

  qsizetype readSome(char* buffer, qsizetype maxBytes) override;
  bool writeAll(const QByteArray& bytes) override;
  bool startTls() override;
  bool isSecure() const override { return tls_ != nullptr; }

 private:
  // Waits for the descriptor to become readable or writable until deadline;
  // false at once when the stream is called off.
  bool waitFor(short events, std::chrono::steady_clock::time_point deadline) const;
  // The deadline has passed or the stream was called off: no more waiting.
  bool isOver() const;
  // The end of one read request or write: ioLimit from now, or the stream's deadline if sooner.
  std::chrono::steady_clock::time_point waitLimit() const;

  struct TlsFree {
    void operator()(SSL* tls) const { SSL_free(tls); }
  };

  // Fills the buffer with what one receive delivers; false on time-out, error or end.
  bool fill();

  int fd_;
  QString host_;
  std::chrono::milliseconds ioLimit_;
  std::chrono::steady_clock::time_point deadline_;
  std::shared_ptr<const Cancellation> cancellation_;
  // Bytes received but not yet handed out: one receive takes what the kernel
  // has, so a result set does not cost two system calls per packet.
  QByteArray buffered_;
  qsizetype bufferedAt_ = 0;
  std::shared_ptr<SSL_CTX> context_;
  std::unique_ptr<SSL, TlsFree> tls_;
};

}  // namespace platform
