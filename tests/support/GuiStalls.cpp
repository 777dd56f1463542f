/*
 * Measures how late a 1 ms timer fires on the event loop, and offers a wait that keeps that loop
 * running. Each tick takes the time since the last one; gaps over 2 ms go to stalls_ as start and
 * length, which the queries and print() search later. Ticks come only while an event loop runs on
 * the recorder's thread.
 */
#include "support/GuiStalls.h"

#include <QEventLoop>

#include <algorithm>
#include <cstdio>

namespace testsupport {

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  if (done()) return true;
  QEventLoop loop;
  QTimer check;
  check.setInterval(5);
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
  check.start();
  loop.exec();
  // Asked again, so a condition met just as the time ran out still counts.
  return done();
}

StallRecorder::StallRecorder() {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(1);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    const qint64 now = clock_.elapsed();
    // Ticks at 100 and 140 ms give a gap of 40, stored as {100, 40}.
    const qint64 gap = now - last_;
    last_ = now;
    // Short gaps too, so that the stall at a mark is known even when it is within the goal.
    if (gap > 2) stalls_.push_back({now - gap, gap});
    longest_ = std::max(longest_, gap);
  });
  clock_.start();
  timer_.start();
}

qint64 StallRecorder::stallEndingAt(qint64 at) const {
  for (const auto& [start, length] : stalls_) {
    // The 2 ms of slack catch a mark made just after the late tick: {100, 40} covers marks from
    // 100 to 142.
    if (start <= at && at <= start + length + 2) return length;
  }
  return 0;
}

qint64 StallRecorder::longestStallBetween(qint64 from, qint64 to) const {
  qint64 longest = 0;
  for (const auto& [start, length] : stalls_) {
    if (from <= start && start <= to) longest = std::max(longest, length);
  }
  return longest;
}

void StallRecorder::print(const std::vector<std::pair<QString, qint64>>& marks) const {
  std::printf("GUI thread: longest gap of a 1 ms timer %lld ms; gaps over 16 ms:\n", static_cast<long long>(longest_));
  for (const auto& [start, length] : stalls_) {
    if (length <= 16) continue;
    QString after = QStringLiteral("start");
    for (const auto& [name, at] : marks) {
      // The last match wins, so marks must come in order of time.
      if (at <= start) after = name;
    }
    std::printf("  %6lld ms at %7lld ms (after \"%s\")\n", static_cast<long long>(length),
                static_cast<long long>(start), qPrintable(after));
  }
}

}  // namespace testsupport
