/*
 * Carries a signal from its handler into the Qt event loop through a pipe: the handler sets a flag
 * and writes a byte, and the notifier drains the pipe and emits stopRequested.
 */
#include "demo/StopSignals.h"

#include <atomic>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace demo {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> stopReceived{false};
int wakePipe[2] = {-1, -1};

// Only async-signal-safe work is allowed here, so no Qt call is made.
void onSignal(int) {
  stopReceived = true;
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(wakePipe[1], &byte, 1);
}

}  // namespace

StopSignals::StopSignals() {
  if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(wakePipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    // Reads until the pipe is empty, so several signals may merge into one stopRequested.
    char buffer[16];
    while (::read(wakePipe[0], buffer, sizeof buffer) > 0) {
    }
    emit stopRequested();
  });
  struct sigaction action {};
  action.sa_handler = &onSignal;
  sigemptyset(&action.sa_mask);
  for (const int number : kSignals) ::sigaction(number, &action, nullptr);
}

StopSignals::~StopSignals() {
  // The handlers go first, so none of them writes to a closed pipe.
  for (const int number : kSignals) ::signal(number, SIG_DFL);
  notifier_.reset();
  for (int& end : wakePipe) {
    if (end >= 0) ::close(end);
    end = -1;
  }
}

bool StopSignals::received() { return stopReceived; }

}  // namespace demo
