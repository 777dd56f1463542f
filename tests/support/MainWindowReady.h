#pragma once

#include "support/EventWait.h"

#include <chrono>

class ContentView;

namespace testsupport {

// Runs the event loop until the shown main window has made its session
// manager and shows a screen; answers whether it did in time.
bool waitUntilReady(const ContentView& window, std::chrono::milliseconds timeout = kEventWait);

}  // namespace testsupport
