/*
 * Opens a window on an X connection of its own, logs the key events that reach it and sets
 * properties in a window manager's stead. When the connection fails the constructor stops early,
 * and the other methods use it unchecked, so isValid() comes first. Focus, unmap and property
 * calls end in XSync, so the server has handled them when they return.
 */
#include "support/X11ProbeWindow.h"

#include "support/TestEnvironment.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace testsupport {

X11ProbeWindow::X11ProbeWindow(const QString& displayName, int width, int height)
    : connection_(platform::X11Connection::open(displayName)) {
  if (!connection_) return;
  Display* display = connection_->display();
  window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, 0, 0);
  // Selected before the map, because the wait below needs the MapNotify that StructureNotifyMask
  // brings.
  XSelectInput(display, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  XMapWindow(display, window_);
  // Wait for the map, so focus and the viewable state hold from here on.
  waitUntil([&] {
    XEvent event;
    while (XCheckTypedWindowEvent(display, window_, MapNotify, &event)) return true;
    return false;
  });
}

X11ProbeWindow::~X11ProbeWindow() {
  if (connection_ && window_ != 0) XDestroyWindow(connection_->display(), window_);
}

void X11ProbeWindow::focus() {
  // The server refuses focus for a window that is not viewable, hence the constructor's wait.
  XSetInputFocus(connection_->display(), window_, RevertToParent, CurrentTime);
  XSync(connection_->display(), False);
}

const std::vector<X11ProbeWindow::KeySeen>& X11ProbeWindow::keys() {
  Display* display = connection_->display();
  // Reads without blocking; events other than keys are taken off the queue and dropped.
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != KeyPress && event.type != KeyRelease) continue;
    // Group 0, level 0 is the unshifted symbol: Shift+A is stored as XK_a with ShiftMask in state.
    keys_.push_back(KeySeen{event.type == KeyPress,
                            XkbKeycodeToKeysym(display, static_cast<KeyCode>(event.xkey.keycode), 0, 0),
                            event.xkey.state});
  }
  return keys_;
}

unsigned long X11ProbeWindow::atom(const char* name) const { return XInternAtom(connection_->display(), name, False); }

void X11ProbeWindow::setPid(long pid) {
  // Xlib reads format 32 data as C longs, even where a long has 64 bits, so pid must stay a long.
  XChangeProperty(connection_->display(), window_, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XSync(connection_->display(), False);
}

void X11ProbeWindow::setWindowType(const char* typeAtom) {
  const Atom type = atom(typeAtom);
  XChangeProperty(connection_->display(), window_, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  XSync(connection_->display(), False);
}

void X11ProbeWindow::unmap() {
  XUnmapWindow(connection_->display(), window_);
  XSync(connection_->display(), False);
}

void X11ProbeWindow::publishClientList(const std::vector<unsigned long>& windows) {
  Display* display = connection_->display();
  XChangeProperty(display, DefaultRootWindow(display), atom("_NET_CLIENT_LIST"), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(windows.data()), static_cast<int>(windows.size()));
  XSync(display, False);
}

}  // namespace testsupport
