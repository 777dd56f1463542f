#include "platform/process/DetachedProcess.h"

#include "platform/process/ProcessFacts.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
// glibc 2.36 declares these without C linkage for C++ (mended in 2.37).
extern "C" {
#include <sys/pidfd.h>
}
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// How often the group is looked at again while other members than the
// program itself may still run: nothing announces their end.
constexpr std::chrono::milliseconds kGroupCheckInterval{10};

}  // namespace

std::optional<DetachedProcess> DetachedProcess::start(QProcess& process) {
  qint64 id = 0;
  if (!process.startDetached(&id) || id <= 0) return std::nullopt;
  // Opened and read at once: the id passes to another process only once this
  // one has ended and been collected, and a program that has just been
  // started does not get that far in the moment between.
  const int descriptor = ::pidfd_open(static_cast<pid_t>(id), 0);
  const std::optional<RunningProcess> running = runningProcess(id);
  if (!running) return DetachedProcess(id, descriptor, std::nullopt, 0);
  const qint64 group = running->group == ::getpgrp() ? 0 : running->group;
  return DetachedProcess(id, descriptor, running->startTime, group);
}

DetachedProcess::DetachedProcess(DetachedProcess&& other) noexcept
    : id_(other.id_),
      descriptor_(std::exchange(other.descriptor_, -1)),
      startTime_(other.startTime_),
      group_(other.group_) {}

DetachedProcess& DetachedProcess::operator=(DetachedProcess&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    id_ = other.id_;
    descriptor_ = std::exchange(other.descriptor_, -1);
    startTime_ = other.startTime_;
    group_ = other.group_;
  }
  return *this;
}

DetachedProcess::~DetachedProcess() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool DetachedProcess::hasEnded() const {
  if (descriptor_ >= 0) {
    // The descriptor becomes readable once the process has ended.
    pollfd ended{descriptor_, POLLIN, 0};
    return ::poll(&ended, 1, 0) != 0;
  }
  const std::optional<RunningProcess> running = runningProcess(id_);
  return !startTime_ || !running || running->startTime != *startTime_;
}

bool DetachedProcess::groupHasEnded() const { return group_ > 0 ? !groupRuns(group_) : hasEnded(); }

bool DetachedProcess::waitForGroupEnd(std::chrono::milliseconds limit) const {
  const QDeadlineTimer deadline(limit);
  for (;;) {
    if (groupHasEnded()) return true;
    if (deadline.hasExpired()) return false;
    const auto pause = std::min(kGroupCheckInterval, std::chrono::milliseconds(deadline.remainingTime()));
    if (descriptor_ >= 0 && !hasEnded()) {
      // Woken at once by the program's own end.
      pollfd ended{descriptor_, POLLIN, 0};
      ::poll(&ended, 1, static_cast<int>(pause.count()));
    } else {
      std::this_thread::sleep_for(pause);
    }
  }
}

void DetachedProcess::signalGroup(int signal) const {
  // The group keeps its id while a member runs, so it names no one else then.
  if (group_ > 0) {
    if (groupRuns(group_)) ::kill(static_cast<pid_t>(-group_), signal);
    return;
  }
  if (hasEnded()) return;
  if (descriptor_ >= 0) {
    ::pidfd_send_signal(descriptor_, signal, nullptr, 0);
  } else {
    // Still the program: its start time has just been read under its id.
    ::kill(static_cast<pid_t>(id_), signal);
  }
}

void DetachedProcess::stopWithItsGroup(std::chrono::milliseconds grace) {
  signalGroup(SIGTERM);
  if (waitForGroupEnd(grace)) return;
  signalGroup(SIGKILL);
  waitForGroupEnd(grace);
}

}  // namespace platform
