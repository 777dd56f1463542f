#pragma once

#include "platform/files/OpenedFolder.h"
#include "platform/net/UniqueFd.h"
#include "platform/net/UnixDiagReplies.h"

#include <QtGlobal>

#include <optional>
#include <set>
#include <vector>

namespace platform {

// What the kernel answers about one socket asked for by its inode.
struct UnixSocketLookup {
  // absent: no Unix socket of this network namespace has that inode (any
  // longer); unknown: the kernel could not be asked or its answer not read.
  Presence presence = Presence::unknown;
  UnixSocketEntry socket;
};

// Questions to the kernel's socket diagnostics (NETLINK_SOCK_DIAG) about the
// Unix sockets of this network namespace, each answered by the kernel at the
// moment it is asked. A question about one socket is exact. A dump that
// needs more than one reply resumes by position, so a socket closing
// between two replies can make another be left out; it is exact only
// for what it finds. Nothing is answered (nullopt, unknown) when the kernel
// cannot be asked or says it cannot answer; after an answer that does not
// read, the connection is dropped and later questions go unanswered too.
class UnixSocketDiagnostics {
 public:
  static UnixSocketDiagnostics open();

  // The sockets that listen for connections.
  std::optional<std::vector<UnixSocketEntry>> listening();
  // Every socket, in any state.
  std::optional<std::vector<UnixSocketEntry>> all();
  // The one socket with this inode, in whatever state.
  UnixSocketLookup socket(quint64 inode);

 private:
  explicit UnixSocketDiagnostics(UniqueFd connection);
  UnixDiagReplyReader ask(UnixDiagReplyReader::Kind kind, quint32 states, quint32 inode);
  std::optional<std::vector<UnixSocketEntry>> dump(quint32 states);
  bool send(const void* request, size_t length);
  // The next datagram the kernel sent; nothing when none can be received whole.
  std::optional<QByteArrayView> receive();

  UniqueFd connection_;
  quint32 sequence_ = 0;
  std::vector<char> buffer_;
};

// The inodes of the sockets that process `pid` holds open. Another user's
// process cannot be looked into, and gives the empty set.
std::set<quint64> socketInodesOfProcess(qint64 pid);

}  // namespace platform
