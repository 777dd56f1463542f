/*
 * Reads the window manager's client list from an X display and turns it into "instance/class"
 * strings, once on request or repeatedly on a watcher thread. Both ways go through classesOn().
 * The watcher opens a connection of its own and shares two atomics with its owner: stop_ going in,
 * seen_ coming out.
 */
#include "support/DesktopWindows.h"

#include "platform/desktop/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testsupport {

namespace {

QStringList classesOn(const platform::X11Connection& connection) {
  // Errors (a window that vanishes while it is read) are ignored on every such connection.
  Display* display = connection.display();
  const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  QStringList classes;
  // The length counts 32-bit units, so at most 4096 windows are read.
  if (XGetWindowProperty(display, DefaultRootWindow(display), clientList, 0, 4096, False, XA_WINDOW, &type, &format,
                         &count, &remaining, &data) != Success || !data) {
    return classes;
  }
  // Xlib hands out 32-bit items as an array of long, 8 bytes each on 64-bit Linux, so a cast to a
  // 32-bit type would misread them.
  const auto* windows = reinterpret_cast<const unsigned long*>(data);
  for (unsigned long index = 0; index < count; ++index) {
    XClassHint hint{nullptr, nullptr};
    if (XGetClassHint(display, windows[index], &hint)) {
      classes << QString::fromLocal8Bit(hint.res_name ? hint.res_name : "") + u'/' +
                     QString::fromLocal8Bit(hint.res_class ? hint.res_class : "");
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    } else {
      // A window without a class, or one already gone, still takes its place in the list.
      classes << QStringLiteral("/");
    }
  }
  XFree(data);
  return classes;
}

}  // namespace

QStringList topLevelWindowClasses(const QString& displayName) {
  const auto connection = platform::X11Connection::open(displayName);
  return connection ? classesOn(*connection) : QStringList();
}

WindowArrival::WindowArrival(const QString& displayName, const QString& classPart) {
  watcher_ = std::thread([this, displayName, classPart] {
    const auto connection = platform::X11Connection::open(displayName);
    if (!connection) return;
    while (!stop_) {
      for (const QString& entry : classesOn(*connection)) {
        if (entry.contains(classPart)) {
          // The first sighting ends the watch; 0 stays reserved for "not seen".
          seen_ = std::chrono::steady_clock::now().time_since_epoch().count();
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
}

WindowArrival::~WindowArrival() {
  // Has to come before the join, or a watcher that never finds its window would loop forever.
  stop_ = true;
  watcher_.join();
}

std::optional<std::chrono::steady_clock::time_point> WindowArrival::seenAt() const {
  const auto seen = seen_.load();
  if (seen == 0) return std::nullopt;
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(seen));
}

}  // namespace testsupport
