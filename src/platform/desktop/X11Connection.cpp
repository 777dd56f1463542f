#include "platform/desktop/X11Connection.h"

#include <QByteArray>

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// Errors are counted for whichever trap is open; traps are used on the GUI
// thread only, so one counter serves them all.
std::atomic<int> gTrappedErrors{0};
std::vector<unsigned long> gFailedRequests;

int countError(Display*, XErrorEvent* error) {
  ++gTrappedErrors;
  gFailedRequests.push_back(error->serial);
  return 0;
}

// Without a handler of our own Xlib ends the process on any error that
// arrives outside a trap (a window that vanished between two requests).
int ignoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

QString desktopDisplayName() {
  const QString host = qEnvironmentVariable("OSKU_HOST_DISPLAY");
  return host.isEmpty() ? qEnvironmentVariable("DISPLAY") : host;
}

std::unique_ptr<X11Connection> X11Connection::open(const QString& displayName) {
  if (displayName.isEmpty()) return nullptr;
  const QByteArray name = displayName.toLocal8Bit();
  Display* display = XOpenDisplay(name.constData());
  if (display == nullptr) return nullptr;
  static std::once_flag quietErrors;
  std::call_once(quietErrors, [] { XSetErrorHandler(ignoreError); });
  return std::make_unique<X11Connection>(OpenKey{}, display);
}

X11Connection::X11Connection(OpenKey, Display* display) : display_(display) {
  XSetIOErrorExitHandler(display_, &X11Connection::onConnectionLost, this);
}

X11Connection::~X11Connection() {
  if (!lost_) {
    XErrorHandler previous = XSetErrorHandler(ignoreError);
    XSync(display_, False);
    XSetErrorHandler(previous);
  }
  XCloseDisplay(display_);
}

int X11Connection::socket() const { return ConnectionNumber(display_); }

void X11Connection::onConnectionLost(Display*, void* self) {
  // Returning instead of exiting leaves the connection dead but the process alive.
  static_cast<X11Connection*>(self)->lost_ = true;
}

X11Connection::ErrorTrap::ErrorTrap(const X11Connection& connection)
    : connection_(connection), previous_(nullptr) {
  if (!connection_.lost_) XSync(connection_.display_, False);
  gTrappedErrors = 0;
  gFailedRequests.clear();
  previous_ = reinterpret_cast<void (*)()>(XSetErrorHandler(countError));
}

int X11Connection::ErrorTrap::sync() {
  if (!connection_.lost_) XSync(connection_.display_, False);
  return gTrappedErrors;
}

const std::vector<unsigned long>& X11Connection::ErrorTrap::failedRequests() const {
  return gFailedRequests;
}

X11Connection::ErrorTrap::~ErrorTrap() {
  sync();
  XSetErrorHandler(previous_ != nullptr ? reinterpret_cast<XErrorHandler>(previous_) : ignoreError);
}

}  // namespace platform
