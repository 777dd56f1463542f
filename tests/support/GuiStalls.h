#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace testsupport {

// Runs the application's event loop (no polling sleeps of its own, so a
// StallRecorder sees only the application) until done() or the timeout.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Records how long the GUI thread could not run a 1 ms timer.
class StallRecorder {
 public:
  StallRecorder();
  qint64 now() const { return clock_.elapsed(); }
  // The stall during which the mark at `at` was made, in milliseconds (0 when none over 2 ms).
  qint64 stallEndingAt(qint64 at) const;
  // The longest stall that began within [from, to], in milliseconds (0 when none over 2 ms).
  qint64 longestStallBetween(qint64 from, qint64 to) const;
  void print(const std::vector<std::pair<QString, qint64>>& marks) const;

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
  std::vector<std::pair<qint64, qint64>> stalls_;
};

}  // namespace testsupport
