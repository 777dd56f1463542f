#pragma once

#include <QString>

namespace testsupport {

// Holds an exclusive lock on a fixed peer resource (a port, a display) for as
// long as it lives, so test programs that start the same peer (for example two
// programs that both need MariaDB on port 6446) wait for each other instead of
// colliding. Blocks until the lock is free. The lock files live in /tmp, or in
// the folder named by OSKU_PEER_LOCK_DIR.
class PeerLock {
 public:
  explicit PeerLock(const QString& resource);  // e.g. "port-6446", "display-10"
  ~PeerLock();
  PeerLock(const PeerLock&) = delete;
  PeerLock& operator=(const PeerLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace testsupport
