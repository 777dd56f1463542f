#pragma once

#include <QObject>

#include <functional>

namespace platform {

// Runs work on the GUI thread's event loop. When context is given, the work is
// dropped if context is destroyed first (a weak hold).
void runOnMainThread(std::function<void()> work, const QObject* context = nullptr);

// Runs work on the GUI thread delayMs milliseconds after this call, to the
// millisecond, whichever thread calls (same weak-hold rule).
void runOnMainThreadAfter(int delayMs, std::function<void()> work, const QObject* context = nullptr);

bool isMainThread();

// For the end of main(), after the event loop and before the application
// object goes: waits for the jobs on Qt's global pool and runs on this thread
// what they hand to the GUI thread, until neither is left. Whatever the jobs
// held is then released here, and nothing they hand over is dropped on a
// pool thread for want of an application object.
void finishPooledWork();

}  // namespace platform
