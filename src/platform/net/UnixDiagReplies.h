#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace platform {

// One Unix domain socket as the kernel describes it.
struct UnixSocketEntry {
  quint64 inode = 0;
  // The bound name: a path, or "@" and the name for an abstract socket
  // ("@/tmp/.X11-unix/X10"); empty for an unbound socket. An accepted
  // connection carries the name of the socket that accepted it.
  QString name;
  bool listening = false;
};

// Reads the kernel's answer to one socket diagnostics request (a dump, or a
// question about one socket) datagram by datagram, as they arrive. The answer
// comes from the kernel, but it is still read as untrusted bytes: any length
// that does not fit makes the whole answer unusable rather than read past
// its end.
class UnixDiagReplyReader {
 public:
  enum class Kind { dump, oneSocket };
  enum class Progress { more, done, failed };

  UnixDiagReplyReader(Kind kind, quint32 sequence);

  // Takes in the next datagram. Once it has answered done or failed, it stays so.
  Progress read(QByteArrayView datagram);

  Progress progress() const { return progress_; }
  // The sockets described so far; all of them once read() said done.
  const std::vector<UnixSocketEntry>& sockets() const { return sockets_; }
  // The error the kernel answered with (a positive errno value), 0 when none.
  int error() const { return error_; }

 private:
  Progress readMessage(quint16 type, QByteArrayView payload);

  Kind kind_;
  quint32 sequence_;
  Progress progress_ = Progress::more;
  int error_ = 0;
  std::vector<UnixSocketEntry> sockets_;
};

}  // namespace platform
