#pragma once

#include <chrono>

class ContentView;

namespace testsupport {

// Runs the event loop until the shown main window has made its session
// manager and shows a screen; answers whether it did in time.
bool waitUntilReady(const ContentView& window, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace testsupport
