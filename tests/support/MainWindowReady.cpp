/*
 * Waits on the event loop until a window has both a session manager and a current screen.
 */
#include "support/MainWindowReady.h"

#include "support/TestEnvironment.h"
#include "ui/app/ContentView.h"

namespace testsupport {

bool waitUntilReady(const ContentView& window, std::chrono::milliseconds timeout) {
  return waitUntil([&] { return window.rdpManager() != nullptr && window.currentScreen() != nullptr; }, timeout);
}

}  // namespace testsupport
