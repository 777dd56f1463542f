#pragma once

#include <QString>

namespace testsupport {

// Holds an exclusive lock on a fixed peer resource (a port, a display) for as
// long as it lives, so test programs that start the same peer (for example two
// programs that both need MariaDB on port 6446) wait for each other instead of
// colliding. Blocks until the lock is free. The lock files live in /tmp, or in
// the folder named by OSKU_PEER_LOCK_DIR; they are open to every user (mode
// 0666), whose runs share them. A lock that cannot be taken ends the program
// with a message saying why, instead of letting it run without the lock.
//
// A peer process outlives a test program that dies, and would keep the port
// from the next one. So the holder records the process it starts
// (recordServer), and whoever takes the lock next first stops a recorded
// process that is still running. The record goes when the lock is dropped.
//
// A program that holds several takes them in one order, so that no two
// programs wait for each other: display-10, port-6446, port-8443, port-4300
// (the Xvfb displays :50 to :99 are taken one at a time, before any of these).
class PeerLock {
 public:
  explicit PeerLock(const QString& resource);  // e.g. "port-6446", "display-10"
  ~PeerLock();
  PeerLock(const PeerLock&) = delete;
  PeerLock& operator=(const PeerLock&) = delete;

  // Records pid as the process serving the resource under this lock.
  void recordServer(qint64 pid);

 private:
  QString resource_;
  int fd_ = -1;
  bool recorded_ = false;
};

}  // namespace testsupport
