#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

namespace platform {

// A write made once what it writes has stopped changing for a while (the
// pause of someone typing), so the values on the way are never written. It
// is made at the latest when the application quits
// (WriteBehind::finishBeforeQuit) or when this goes. GUI thread only.
class WriteAfterPause {
 public:
  explicit WriteAfterPause(std::chrono::milliseconds pause);
  ~WriteAfterPause();
  WriteAfterPause(const WriteAfterPause&) = delete;
  WriteAfterPause& operator=(const WriteAfterPause&) = delete;

  // Replaces the write waiting, if any, and waits the pause again.
  void schedule(std::function<void()> write);
  // Makes the waiting write now.
  void writeNow();
  // The waiting write is not made.
  void drop();

  // Every waiting write of the process, now (the quit).
  static void writeAllNow();

 private:
  QTimer timer_;
  std::function<void()> waiting_;
};

}  // namespace platform
