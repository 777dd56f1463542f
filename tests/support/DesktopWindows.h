#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace testsupport {

// The class names (WM_CLASS, instance and class) of the top-level windows in
// the window manager's client list (_NET_CLIENT_LIST) of an X display, in its
// order; one entry "instance/class" per window. Empty when the display cannot
// be opened (XAUTHORITY of this process applies).
QStringList topLevelWindowClasses(const QString& displayName);

// Watches a display's client list from a thread of its own (so the GUI
// thread under test is not held up) for the first window whose entry
// contains `classPart`, and records when it showed up.
class WindowArrival {
 public:
  WindowArrival(const QString& displayName, const QString& classPart);
  ~WindowArrival();
  WindowArrival(const WindowArrival&) = delete;
  WindowArrival& operator=(const WindowArrival&) = delete;

  // When the window was first seen; nothing while it has not been.
  std::optional<std::chrono::steady_clock::time_point> seenAt() const;

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::chrono::steady_clock::rep> seen_{0};
  std::thread watcher_;
};

}  // namespace testsupport
