#include "platform/net/UnixDiagReplies.h"

#include <QFile>

#include <cstring>
#include <optional>

#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace platform {

namespace {

template <typename T>
std::optional<T> readAt(QByteArrayView bytes, qsizetype offset) {
  if (offset < 0 || bytes.size() - offset < static_cast<qsizetype>(sizeof(T))) return std::nullopt;
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

qsizetype aligned(qsizetype length, qsizetype to) { return (length + to - 1) & ~(to - 1); }

// The name as /proc/net/unix writes it: a path ends at its terminating zero;
// an abstract name starts with a zero byte, shown as "@", and may hold more
// zero bytes, each shown as "@" too.
QString socketName(QByteArrayView bytes) {
  if (bytes.isEmpty()) return {};
  if (bytes[0] != '\0') {
    const qsizetype end = bytes.indexOf('\0');
    return QFile::decodeName((end < 0 ? bytes : bytes.first(end)).toByteArray());
  }
  QByteArray name = bytes.toByteArray();
  name.replace('\0', '@');
  return QFile::decodeName(name);
}

// The socket in a SOCK_DIAG_BY_FAMILY message, or nothing when it does not parse.
std::optional<UnixSocketEntry> describedSocket(QByteArrayView payload) {
  const std::optional<unix_diag_msg> message = readAt<unix_diag_msg>(payload, 0);
  if (!message || message->udiag_family != AF_UNIX) return std::nullopt;
  UnixSocketEntry socket;
  socket.inode = message->udiag_ino;
  socket.listening = message->udiag_state == TCP_LISTEN;
  qsizetype offset = aligned(sizeof(unix_diag_msg), NLMSG_ALIGNTO);
  while (offset < payload.size()) {
    const std::optional<nlattr> attribute = readAt<nlattr>(payload, offset);
    if (!attribute || attribute->nla_len < NLA_HDRLEN || attribute->nla_len > payload.size() - offset) {
      return std::nullopt;
    }
    if ((attribute->nla_type & NLA_TYPE_MASK) == UNIX_DIAG_NAME) {
      socket.name = socketName(payload.sliced(offset + NLA_HDRLEN, attribute->nla_len - NLA_HDRLEN));
    }
    offset += aligned(attribute->nla_len, NLA_ALIGNTO);
  }
  return socket;
}

}  // namespace

UnixDiagReplyReader::UnixDiagReplyReader(Kind kind, quint32 sequence) : kind_(kind), sequence_(sequence) {}

UnixDiagReplyReader::Progress UnixDiagReplyReader::read(QByteArrayView datagram) {
  qsizetype offset = 0;
  while (progress_ == Progress::more && offset < datagram.size()) {
    const std::optional<nlmsghdr> header = readAt<nlmsghdr>(datagram, offset);
    if (!header || header->nlmsg_len < NLMSG_HDRLEN || header->nlmsg_len > datagram.size() - offset) {
      progress_ = Progress::failed;
      break;
    }
    // A message of another request (one given up on before) tells nothing about this one.
    if (header->nlmsg_seq == sequence_) {
      progress_ = readMessage(header->nlmsg_type,
                              datagram.sliced(offset + NLMSG_HDRLEN, header->nlmsg_len - NLMSG_HDRLEN));
    }
    offset += aligned(header->nlmsg_len, NLMSG_ALIGNTO);
  }
  return progress_;
}

UnixDiagReplyReader::Progress UnixDiagReplyReader::readMessage(quint16 type, QByteArrayView payload) {
  switch (type) {
    case NLMSG_NOOP:
      return Progress::more;
    case NLMSG_ERROR: {
      // Not asked for acknowledgements: an error message always ends the answer unanswered.
      const std::optional<int> code = readAt<int>(payload, 0);
      if (code && *code < 0) error_ = -*code;
      return Progress::failed;
    }
    case NLMSG_DONE: {
      // A dump ends here; the kernel puts its outcome in front, negative when it failed.
      const std::optional<int> outcome = readAt<int>(payload, 0);
      if (kind_ != Kind::dump || (outcome && *outcome < 0)) {
        if (outcome && *outcome < 0) error_ = -*outcome;
        return Progress::failed;
      }
      return Progress::done;
    }
    case SOCK_DIAG_BY_FAMILY: {
      const std::optional<UnixSocketEntry> socket = describedSocket(payload);
      if (!socket) return Progress::failed;
      sockets_.push_back(*socket);
      return kind_ == Kind::oneSocket ? Progress::done : Progress::more;
    }
    default:
      // NLMSG_OVERRUN (part of the answer lost) and anything unknown.
      return Progress::failed;
  }
}

}  // namespace platform
