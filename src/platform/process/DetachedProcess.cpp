#include "platform/process/DetachedProcess.h"

#include <QProcess>

#include <cerrno>
#include <csignal>
#include <poll.h>
// glibc 2.36 declares these without C linkage for C++ (mended in 2.37).
extern "C" {
#include <sys/pidfd.h>
}
#include <unistd.h>

#include <utility>

namespace platform {

std::optional<DetachedProcess> DetachedProcess::start(QProcess& process) {
  qint64 id = 0;
  if (!process.startDetached(&id) || id <= 0) return std::nullopt;
  // Opened at once: the id passes to another process only once this one has
  // ended and been collected, and a program that has just been started
  // does not get that far in the moment between.
  const int descriptor = ::pidfd_open(static_cast<pid_t>(id), 0);
  return DetachedProcess(id, descriptor);
}

DetachedProcess::DetachedProcess(DetachedProcess&& other) noexcept
    : id_(other.id_), descriptor_(std::exchange(other.descriptor_, -1)) {}

DetachedProcess& DetachedProcess::operator=(DetachedProcess&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    id_ = other.id_;
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

DetachedProcess::~DetachedProcess() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool DetachedProcess::hasEnded() const { return waitForEnd(std::chrono::milliseconds(0)); }

bool DetachedProcess::waitForEnd(std::chrono::milliseconds limit) const {
  // Without a descriptor the process cannot be told from a stranger with its id.
  if (descriptor_ < 0) return true;
  // The descriptor becomes readable once the process has ended.
  pollfd ended{descriptor_, POLLIN, 0};
  int result = 0;
  do {
    result = ::poll(&ended, 1, static_cast<int>(limit.count()));
  } while (result < 0 && errno == EINTR);
  return result != 0;
}

void DetachedProcess::signalGroup(int signal) const {
  if (hasEnded()) return;
  const pid_t group = ::getpgid(static_cast<pid_t>(id_));
  // The group read is the process's own only if it was still running after
  // the read: until it has been collected, its id names no one else.
  if (group <= 0 || ::pidfd_send_signal(descriptor_, 0, nullptr, 0) != 0) return;
  if (group == ::getpgrp()) {
    // Started without a group of its own: the group is this application's.
    ::pidfd_send_signal(descriptor_, signal, nullptr, 0);
    return;
  }
  ::kill(-group, signal);
}

void DetachedProcess::stopWithItsGroup(std::chrono::milliseconds grace) {
  signalGroup(SIGTERM);
  if (waitForEnd(grace)) return;
  signalGroup(SIGKILL);
  waitForEnd(grace);
}

}  // namespace platform
