/*
 * Keeps one private X server for the whole program, started only if it was requested beforehand.
 */
#include "support/OwnDisplay.h"

#include <memory>

namespace testsupport {

namespace {

// A static inside the function is initialized on first use, so namespace-scope initializers in
// other source files can call this in any order.
bool& requested() {
  static bool flag = false;
  return flag;
}

std::unique_ptr<XvfbServer>& display() {
  static std::unique_ptr<XvfbServer> server;
  return server;
}

}  // namespace

bool requestOwnDisplay() {
  requested() = true;
  return true;
}

const XvfbServer* ownDisplay() { return display() && display()->isRunning() ? display().get() : nullptr; }

QString ownDisplayFailure() {
  if (!display()) return QStringLiteral("no display was asked for");
  return display()->failure();
}

void startRequestedDisplay() {
  // A second call keeps the display that exists, even one that failed to start.
  if (!requested() || display()) return;
  display() = std::make_unique<XvfbServer>();
  if (!display()->isRunning()) return;  // the tests see ownDisplay() == nullptr and fail
  qputenv("DISPLAY", display()->displayName().toUtf8());
  qputenv("QT_QPA_PLATFORM", "xcb");
}

}  // namespace testsupport
