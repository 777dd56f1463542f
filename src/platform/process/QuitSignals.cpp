#include "platform/process/QuitSignals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::array kQuitSignals = {SIGTERM, SIGINT, SIGHUP};

// All a signal handler may touch: the write end of the live instance's pipe,
// and whether a signal has come.
std::atomic<int> signalWriteEnd{-1};
std::atomic<bool> signalReceived{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void forwardSignal(int signalNumber) {
  const int savedErrno = errno;
  signalReceived = true;
  const int target = signalWriteEnd.load();
  if (target >= 0) {
    const auto byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a quit that has not been taken.
    [[maybe_unused]] const ssize_t written = ::write(target, &byte, 1);
  }
  errno = savedErrno;
}

void handleQuitSignalsWith(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
  for (const int signalNumber : kQuitSignals) ::sigaction(signalNumber, &action, nullptr);
}

}  // namespace

QuitSignals::QuitSignals() {
  signalReceived = false;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipe_) == 0) signalWriteEnd = pipe_[1];
  // Caught even without a pipe: the quit is then seen by anyReceived() alone.
  handleQuitSignalsWith(forwardSignal);
}

QuitSignals::~QuitSignals() {
  handleQuitSignalsWith(SIG_DFL);
  signalWriteEnd = -1;
  for (const int end : pipe_) {
    if (end >= 0) ::close(end);
  }
}

bool QuitSignals::anyReceived() const { return signalReceived; }

}  // namespace platform
