#pragma once

#include <QProcess>
#include <QString>

namespace demo {

// A window with a line of text on an X display (xmessage), so the remote
// desktop shows something recognisable. Closed when dropped.
class DesktopNote {
 public:
  DesktopNote(const QString& display, const QString& text);
  ~DesktopNote();
  DesktopNote(const DesktopNote&) = delete;
  DesktopNote& operator=(const DesktopNote&) = delete;

  bool isShown() const { return process_.state() == QProcess::Running; }

 private:
  QProcess process_;
};

}  // namespace demo
