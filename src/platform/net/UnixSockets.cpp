/*
 * Asks the kernel about Unix sockets over a netlink connection, and separately finds a process's
 * socket inodes through /proc. listening(), all() and socket() all go through ask(), which sends
 * one request and feeds datagrams to a UnixDiagReplyReader until it is done or failed. The
 * connection, sequence number and receive buffer are shared by successive questions, so one must
 * finish before the next starts.
 */
#include "platform/net/UnixSockets.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <limits>

#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// The state filter is a bit mask with one bit per state, so all ones selects every state.
constexpr quint32 kEveryState = std::numeric_limits<quint32>::max();
// Set in both cookie halves, this tells the kernel not to compare cookies, so the inode alone
// identifies the socket.
constexpr quint32 kNoCookie = std::numeric_limits<quint32>::max();
// More than one reply of a dump can hold: the kernel fills at most 32 KiB.
constexpr size_t kDatagramRoom = 64 * 1024;

// Sent as it lies in memory: the question directly follows the 16-byte header.
struct Request {
  nlmsghdr header;
  unix_diag_req question;
};

}  // namespace

UnixSocketDiagnostics UnixSocketDiagnostics::open() {
  // A failed socket() leaves the connection closed, and ask() then sends nothing.
  return UnixSocketDiagnostics(UniqueFd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)));
}

UnixSocketDiagnostics::UnixSocketDiagnostics(UniqueFd connection) : connection_(std::move(connection)) {
  if (connection_.isOpen()) buffer_.resize(kDatagramRoom);
}

// Unix sockets use the TCP state numbers; TCP_LISTEN is 10, so the mask is 1024.
std::optional<std::vector<UnixSocketEntry>> UnixSocketDiagnostics::listening() { return dump(1u << TCP_LISTEN); }

std::optional<std::vector<UnixSocketEntry>> UnixSocketDiagnostics::all() { return dump(kEveryState); }

std::optional<std::vector<UnixSocketEntry>> UnixSocketDiagnostics::dump(quint32 states) {
  const UnixDiagReplyReader reader = ask(UnixDiagReplyReader::Kind::dump, states, 0);
  if (reader.progress() != UnixDiagReplyReader::Progress::done) return std::nullopt;
  return reader.sockets();
}

UnixSocketLookup UnixSocketDiagnostics::socket(quint64 inode) {
  // Socket inodes are 32 bits wide; any other number is no socket's that can be asked about.
  if (inode == 0 || inode > std::numeric_limits<quint32>::max()) return {};
  const UnixDiagReplyReader reader = ask(UnixDiagReplyReader::Kind::oneSocket, kEveryState, static_cast<quint32>(inode));
  if (reader.progress() == UnixDiagReplyReader::Progress::done && reader.sockets().size() == 1 &&
      reader.sockets().front().inode == inode) {
    return {Presence::present, reader.sockets().front()};
  }
  // ENOENT is the kernel's definite answer that no such socket exists; other failures leave the
  // presence unknown.
  if (reader.error() == ENOENT) return {Presence::absent, {}};
  return {};
}

// An errno from the kernel ends the answer, so the connection stays open for further questions.
// Any other unfinished answer closes it.
UnixDiagReplyReader UnixSocketDiagnostics::ask(UnixDiagReplyReader::Kind kind, quint32 states, quint32 inode) {
  const bool dump = kind == UnixDiagReplyReader::Kind::dump;
  Request request{};
  request.header.nlmsg_len = sizeof(request);
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0);
  // A fresh number per request lets the reader skip messages that belong to an earlier one.
  request.header.nlmsg_seq = ++sequence_;
  request.question.sdiag_family = AF_UNIX;
  request.question.udiag_states = states;
  request.question.udiag_ino = inode;
  request.question.udiag_show = UDIAG_SHOW_NAME;
  request.question.udiag_cookie[0] = kNoCookie;
  request.question.udiag_cookie[1] = kNoCookie;

  UnixDiagReplyReader reader(kind, sequence_);
  if (connection_.isOpen() && send(&request, sizeof(request))) {
    while (reader.progress() == UnixDiagReplyReader::Progress::more) {
      const std::optional<QByteArrayView> datagram = receive();
      if (!datagram) break;
      reader.read(*datagram);
    }
  }
  // An answer left half read, or one that does not read, would mix into the next.
  if (reader.progress() != UnixDiagReplyReader::Progress::done && reader.error() == 0) connection_.reset();
  return reader;
}

bool UnixSocketDiagnostics::send(const void* request, size_t length) {
  // The zeroed nl_pid addresses the kernel.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  for (;;) {
    const ssize_t sent =
        ::sendto(connection_.get(), request, length, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof(kernel));
    if (sent >= 0) return static_cast<size_t>(sent) == length;
    if (errno != EINTR) return false;
  }
}

// The view points into buffer_ and holds only until the next receive; the reader copies what it
// keeps.
std::optional<QByteArrayView> UnixSocketDiagnostics::receive() {
  for (;;) {
    sockaddr_nl sender{};
    iovec room{buffer_.data(), buffer_.size()};
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof(sender);
    message.msg_iov = &room;
    message.msg_iovlen = 1;
    const ssize_t received = ::recvmsg(connection_.get(), &message, 0);
    if (received < 0 && errno == EINTR) continue;
    // A truncated datagram has lost its tail, so it is dropped whole.
    if (received <= 0 || (message.msg_flags & MSG_TRUNC) != 0) return std::nullopt;
    // Only the kernel answers; a datagram another process sent is no part of it.
    if (message.msg_namelen < sizeof(sender) || sender.nl_pid != 0) continue;
    return QByteArrayView(buffer_.data(), received);
  }
}

// Descriptors that share a socket give one inode, as the set drops duplicates.
std::set<quint64> socketInodesOfProcess(qint64 pid) {
  std::set<quint64> inodes;
  if (pid <= 0) return inodes;
  const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
  const QStringList descriptors = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& descriptor : descriptors) {
    // Each entry is a link such as "socket:[20370]".
    const QByteArray link = QFile::encodeName(folder + u'/' + descriptor);
    char target[64];
    const ssize_t length = ::readlink(link.constData(), target, sizeof(target));
    // readlink() cuts long targets without notice, so a full buffer may be incomplete. A
    // descriptor closed since the listing fails here and is skipped.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(target)) continue;
    const QString name = QString::fromLatin1(target, length);
    if (!name.startsWith(QLatin1String("socket:[")) || !name.endsWith(u']')) continue;
    bool read = false;
    // The prefix has 8 characters and the bracket 1: "socket:[20370]" has 14, so 5 are taken from
    // position 8, giving 20370.
    const quint64 inode = name.mid(8, name.size() - 9).toULongLong(&read);
    if (read) inodes.insert(inode);
  }
  return inodes;
}

}  // namespace platform
