#pragma once

#include <QString>

#include <mutex>

namespace OskuBundledRuntime {

// Serialises setup passes and display-server starts, within this process and
// across every Osku process of the user: the outermost holder in a process
// also holds an exclusive lock on a file in the application-support folder,
// so a second Osku waits for the first one's pass. A thread that holds it may
// take it again (a pass starts the display server). Usable with lock_guard.
class SetupLock {
 public:
  SetupLock() = default;
  SetupLock(const SetupLock&) = delete;
  SetupLock& operator=(const SetupLock&) = delete;

  // Blocks until this thread holds the lock. While Osku is quitting (setup
  // passes stopped) it stops waiting for another process: the holder then has
  // only this process's part of the lock and must write nothing.
  void lock();
  void unlock();

  // The lock file of the current application-support folder.
  static QString filePath();

 private:
  void lockFile();
  void unlockFile();

  std::recursive_mutex mutex_;
  int depth_ = 0;   // holds by the current owner; guarded by mutex_
  int fileDescriptor_ = -1;
};

}  // namespace OskuBundledRuntime
