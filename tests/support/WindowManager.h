#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace testsupport {

// Openbox managing an X display while this lives, so top-level windows get
// frames and a window manager's rules (size limits, activation) apply as on
// a desktop. isRunning() is false when openbox is missing or did not take
// the display.
class WindowManager {
 public:
  explicit WindowManager(const QString& displayName);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  bool isRunning() const { return running_; }

 private:
  std::unique_ptr<QProcess> process_;
  bool running_ = false;
};

}  // namespace testsupport
