/*
 * Keeps the longest wall-clock and CPU-time gaps between ticks of a 1 ms timer. The constructor
 * takes the first readings, and tick() compares each new pair with the previous one.
 */
#include "support/GuiThreadWatch.h"

#include <algorithm>
#include <ctime>

namespace testsupport {

namespace {

double nowMs(clockid_t clock) {
  timespec time{};
  clock_gettime(clock, &time);
  return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_nsec) / 1e6;
}

}  // namespace

GuiThreadWatch::GuiThreadWatch() {
  lastWallMs_ = nowMs(CLOCK_MONOTONIC);
  // This clock belongs to the calling thread, so the object has to be built on the thread that
  // runs its ticks.
  lastCpuMs_ = nowMs(CLOCK_THREAD_CPUTIME_ID);
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(1);
  connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
  timer_.start();
}

void GuiThreadWatch::tick() {
  const double wall = nowMs(CLOCK_MONOTONIC);
  const double cpu = nowMs(CLOCK_THREAD_CPUTIME_ID);
  longestWallMs_ = std::max(longestWallMs_, wall - lastWallMs_);
  longestCpuMs_ = std::max(longestCpuMs_, cpu - lastCpuMs_);
  lastWallMs_ = wall;
  lastCpuMs_ = cpu;
}

}  // namespace testsupport
