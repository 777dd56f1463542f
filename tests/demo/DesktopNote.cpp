/*
 * Runs xmessage as a child on the given X display and holds the constructor until a second
 * program, xdotool, has seen its window. Both programs get the same environment, so they talk to
 * the same display. The destructor ends xmessage if it still runs.
 */
#include "demo/DesktopNote.h"

#include <QProcessEnvironment>

namespace demo {

DesktopNote::DesktopNote(const QString& display, const QString& text) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), display);
  process_.setProcessEnvironment(environment);
  // Nothing here reads the child's output, so it is discarded instead of piling up in QProcess's
  // buffers.
  process_.setStandardOutputFile(QProcess::nullDevice());
  process_.setStandardErrorFile(QProcess::nullDevice());
  // A large font when the X server has it; xmessage falls back to its own otherwise.
  process_.start(QStringLiteral("xmessage"),
                 {QStringLiteral("-center"), QStringLiteral("-buttons"), QString(), QStringLiteral("-fn"),
                  QStringLiteral("-*-helvetica-bold-r-normal--40-*-*-*-p-*-iso8859-1"), QStringLiteral("-bg"),
                  QStringLiteral("#1f4e79"), QStringLiteral("-fg"), QStringLiteral("white"), QStringLiteral("-xrm"),
                  QStringLiteral("*message.scrollVertical: Never"), QStringLiteral("-xrm"),
                  QStringLiteral("*message.scrollHorizontal: Never"), text});
  // Without xmessage there is no window to wait for; isShown() then returns false.
  if (!process_.waitForStarted(10000)) return;
  // Until its window is mapped, or xmessage has given up.
  QProcess search;
  search.setProcessEnvironment(environment);
  search.setStandardOutputFile(QProcess::nullDevice());
  search.setStandardErrorFile(QProcess::nullDevice());
  search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                           QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                                           QStringLiteral("Xmessage")});
  // With --sync the search itself waits for a match, so it could go on for ever if no window
  // appears. After 15 s it is killed and reaped before its QProcess is destroyed.
  if (!search.waitForFinished(15000)) {
    search.kill();
    search.waitForFinished();
  }
}

DesktopNote::~DesktopNote() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(2000);
  }
}

}  // namespace demo
