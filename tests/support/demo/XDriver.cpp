/*
 * Acts on one display by running xdotool and import with DISPLAY set, and reports success when the
 * tool exits with 0. Only requestClose() speaks to the X server itself. Window ids travel as the
 * decimal text that visibleWindows() returns, and the other methods take them in that form. The
 * waits start a new search at each check, so they see the display as it is at that moment.
 */
#include "support/demo/XDriver.h"

#include "support/TestEnvironment.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <X11/Xlib.h>

#include <memory>

namespace testsupport {

// Blocks the caller for up to 30 seconds. A tool that cannot be started also ends in the false
// branch. output is filled even when the exit code is not 0, but is left alone after a timeout.
bool XDriver::run(const QString& program, const QStringList& arguments, QString* output) const {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), display_);
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    return false;
  }
  if (output) *output = QString::fromUtf8(process.readAllStandardOutput());
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The result of run() is not looked at: a search without a match prints no ids, which gives an
// empty list.
QStringList XDriver::visibleWindows(const QString& pattern, By by) const {
  QString output;
  run(QStringLiteral("xdotool"),
      {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
       by == By::name ? QStringLiteral("--name") : QStringLiteral("--class"), pattern},
      &output);
  return output.split(u'\n', Qt::SkipEmptyParts);
}

bool XDriver::waitForVisibleWindows(const QString& pattern, int count, std::chrono::milliseconds timeout,
                                    By by) const {
  return waitUntil([&] { return visibleWindows(pattern, by).size() >= count; }, timeout);
}

bool XDriver::waitForNoVisibleWindow(const QString& pattern, std::chrono::milliseconds timeout, By by) const {
  return waitUntil([&] { return visibleWindows(pattern, by).isEmpty(); }, timeout);
}

std::optional<QRect> XDriver::geometry(const QString& window) const {
  QString output;
  if (!run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window},
           &output)) {
    return std::nullopt;
  }
  int values[4] = {0, 0, 0, 0};
  const char* names[4] = {"X", "Y", "WIDTH", "HEIGHT"};
  for (int i = 0; i < 4; ++i) {
    // The multiline option lets ^ and $ match at each line, so "X=10", "Y=-5", "WIDTH=400" and
    // "HEIGHT=300" become QRect(10, -5, 400, 300). The sign is allowed because a window can lie
    // partly off the screen.
    const auto match = QRegularExpression(QStringLiteral("^%1=(-?[0-9]+)$").arg(QLatin1String(names[i])),
                                          QRegularExpression::MultilineOption)
                           .match(output);
    // A missing value fails the whole call, so a caller does not mistake the initial 0 for a
    // position or size.
    if (!match.hasMatch()) return std::nullopt;
    values[i] = match.captured(1).toInt();
  }
  return QRect(values[0], values[1], values[2], values[3]);
}

bool XDriver::focus(const QString& window) const {
  return run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
}

// The keys go to whichever window has the focus, so call focus() first. At 40 ms a key, 750
// characters take about 30 seconds, which is the limit in run().
bool XDriver::type(const QString& text) const {
  return run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

bool XDriver::key(const QString& keys) const {
  return run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

// Takes screen coordinates, so add the window's origin to a point found in its picture: (30, 20)
// in a window at (100, 50) is (130, 70). --sync holds the click back until the pointer has moved.
bool XDriver::click(const QPoint& onScreen) const {
  return run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                         QString::number(onScreen.x()), QString::number(onScreen.y()),
                                         QStringLiteral("click"), QStringLiteral("1")});
}

bool XDriver::screenshot(const QString& window, const QString& path) const {
  return run(QStringLiteral("import"), {QStringLiteral("-window"), window, path});
}

bool XDriver::requestClose(const QString& window) const {
  struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
  };
  const std::unique_ptr<Display, CloseDisplay> connection(XOpenDisplay(display_.toLocal8Bit().constData()));
  bool isNumber = false;
  // Read as decimal, so an id written as "0x1a" is refused.
  const auto id = static_cast<Window>(window.toULong(&isNumber));
  if (!connection || !isNumber) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = XInternAtom(connection.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // The first data item names the protocol and the second carries the timestamp, as WM_PROTOCOLS
  // messages are laid out.
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // An empty event mask delivers the event to the client that created the window. True means it
  // was sent, not that the window closed; waitForNoVisibleWindow() can tell that.
  const bool sent = XSendEvent(connection.get(), id, False, NoEventMask, &event) != 0;
  XFlush(connection.get());
  return sent;
}

}  // namespace testsupport
