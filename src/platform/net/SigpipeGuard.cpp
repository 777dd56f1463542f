/*
 * Blocks SIGPIPE on construction and on destruction consumes one that became pending meanwhile,
 * then restores the saved mask; both must run on the same thread.
 */
#include "platform/net/SigpipeGuard.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace platform {

namespace {

bool sigpipePending() {
  sigset_t pending;
  sigemptyset(&pending);
  return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

SigpipeGuard::SigpipeGuard() {
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  // Read before blocking: a SIGPIPE pending already is not the guard's, so the destructor leaves
  // it pending.
  wasPending_ = sigpipePending();
  blocked_ = pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous_) == 0;
}

SigpipeGuard::~SigpipeGuard() {
  if (!blocked_) return;
  if (!wasPending_ && sigpipePending()) {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    const timespec now{0, 0};
    while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace platform
