#pragma once

#include <csignal>

namespace platform {

// OpenSSL writes to its socket with write(), which raises SIGPIPE when the
// peer has gone; left alone that signal ends the whole application. While a
// guard lives, SIGPIPE is blocked for the calling thread, and one raised in
// that time is taken off the thread before the old mask comes back, so the
// failed write shows only as an error.
class SigpipeGuard {
 public:
  SigpipeGuard();
  ~SigpipeGuard();
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t previous_;
  bool wasPending_ = false;
  bool blocked_ = false;
};

}  // namespace platform
