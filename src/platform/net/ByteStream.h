#pragma once

#include <QByteArray>

namespace platform {

// A byte stream to a network peer. Each read request and each write waits at
// most the stream's I/O limit; a failure is an empty read or a false write,
// never an exception.
class ByteStream {
 public:
  virtual ~ByteStream() = default;

  // Delivers between 1 and maxBytes bytes into buffer and returns how many; 0
  // on time-out, error or end of stream.
  virtual qsizetype readSome(char* buffer, qsizetype maxBytes) = 0;
  // Writes all of bytes; false on time-out or error.
  virtual bool writeAll(const QByteArray& bytes) = 0;
  // Upgrades the stream to TLS in place; false when the handshake or the
  // server's certificate check fails.
  virtual bool startTls() = 0;
  virtual bool isSecure() const = 0;
};

}  // namespace platform
