#pragma once

#include <chrono>

namespace testsupport {

// The limit of a wait for something that is sure to come: a peer's start, a
// window, a process's end. Tests wait for the event itself, so on a quiet
// machine they go on at once; the limit is reached only by a peer that hangs,
// never by a machine that is merely busy (a shared CI runner at load 50 takes
// half a minute to start an X server).
inline constexpr std::chrono::seconds kEventWait{120};
// The same for Qt's waits that take milliseconds (QProcess::waitForFinished).
inline constexpr int kEventWaitMs = static_cast<int>(std::chrono::milliseconds(kEventWait).count());

}  // namespace testsupport
