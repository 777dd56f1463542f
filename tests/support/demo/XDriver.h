#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace testsupport {

// Drives the X clients of one display the way a user does: real key presses
// and clicks (xdotool through XTEST), window searches, pictures (import) and
// the close request a window manager sends for a window's close button.
class XDriver {
 public:
  explicit XDriver(QString display) : display_(std::move(display)) {}

  // How a window search matches: its name or its class.
  enum class By { name, className };

  // Ids of the mapped windows whose name (or class) matches the regular expression.
  QStringList visibleWindows(const QString& pattern, By by = By::name) const;
  // Runs the event loop until at least count such windows are mapped.
  bool waitForVisibleWindows(const QString& pattern, int count, std::chrono::milliseconds timeout,
                             By by = By::name) const;
  // Runs the event loop until no such window is mapped.
  bool waitForNoVisibleWindow(const QString& pattern, std::chrono::milliseconds timeout, By by = By::name) const;

  std::optional<QRect> geometry(const QString& window) const;
  bool focus(const QString& window) const;
  bool type(const QString& text) const;
  bool key(const QString& keys) const;           // e.g. "Tab", "ctrl+Return"
  bool click(const QPoint& onScreen) const;      // left button
  bool screenshot(const QString& window, const QString& path) const;

  // Sends WM_DELETE_WINDOW, as a window manager does for the close button.
  bool requestClose(const QString& window) const;

 private:
  bool run(const QString& program, const QStringList& arguments, QString* output = nullptr) const;

  QString display_;
};

}  // namespace testsupport
