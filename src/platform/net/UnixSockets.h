#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace platform {

// One Unix domain socket of this machine's network namespace, as the kernel
// lists it in /proc/net/unix.
struct UnixSocketEntry {
  quint64 inode = 0;
  // The bound name: a path, or "@" and the name for an abstract socket
  // ("@/tmp/.X11-unix/X10"); empty for an unbound socket.
  QString name;
  bool listening = false;
};

// Parses the text of /proc/net/unix. Lines that do not parse are skipped.
std::vector<UnixSocketEntry> parseUnixSocketTable(const QByteArray& text);

// Every Unix domain socket of this namespace; nothing when the table cannot be read.
std::optional<std::vector<UnixSocketEntry>> unixSockets();

// The inodes of the sockets that process `pid` holds open. Another user's
// process cannot be looked into, and gives the empty set.
std::set<quint64> socketInodesOfProcess(qint64 pid);

}  // namespace platform
