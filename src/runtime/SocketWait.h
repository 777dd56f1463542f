#pragma once

#include <QString>

#include <chrono>

namespace OskuBundledRuntime {

inline constexpr std::chrono::milliseconds kSocketPollInterval{250};
inline constexpr std::chrono::milliseconds kSocketSettleTime{400};

// The time source of a socket wait; tests drive a virtual one.
class WaitClock {
 public:
  virtual ~WaitClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
};

// Polls until the socket file at path exists or the time-out passes. A found
// socket is given a moment to settle (the server is still setting up behind
// it); after the deadline one last test decides, without that pause.
bool waitForSocket(const QString& path, std::chrono::milliseconds timeout);
bool waitForSocket(const QString& path, std::chrono::milliseconds timeout, WaitClock& clock);

}  // namespace OskuBundledRuntime
