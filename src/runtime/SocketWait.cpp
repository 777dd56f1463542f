/*
 * Blocks the calling thread while it polls for a socket file. The loop reads time and sleeps only
 * through the clock it is given, so a virtual clock can drive it without real waiting.
 */
#include "runtime/SocketWait.h"

#include "platform/files/FileTests.h"
#include "runtime/SetupStop.h"

#include <thread>

namespace OskuBundledRuntime {

namespace {

class SystemWaitClock final : public WaitClock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

bool waitForSocket(const QString& path, std::chrono::milliseconds timeout) {
  SystemWaitClock clock;
  return waitForSocket(path, timeout, clock);
}

bool waitForSocket(const QString& path, std::chrono::milliseconds timeout, WaitClock& clock) {
  const auto deadline = clock.now() + timeout;
  while (clock.now() < deadline) {
    // Quitting Osku does not wait for a display server to come up.
    if (setupPassesStopped()) return false;
    if (platform::exists(path)) {
      clock.sleep(kSocketSettleTime);
      return true;
    }
    clock.sleep(kSocketPollInterval);
  }
  // Catches a socket that appeared during the last sleep. With a zero time-out the loop is skipped
  // and this is the only test.
  return platform::exists(path);
}

}  // namespace OskuBundledRuntime
