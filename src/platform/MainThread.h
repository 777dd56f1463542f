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

}  // namespace platform
