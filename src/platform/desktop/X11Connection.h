#pragma once

#include <QString>

#include <memory>
#include <vector>

// Xlib's own type; kept opaque here so callers need not include Xlib.
struct _XDisplay;

namespace platform {

// The desktop's X display: OSKU_HOST_DISPLAY when set (the display the user
// started Osku on), else DISPLAY.
QString desktopDisplayName();

// One client connection to an X server, closed when dropped. Protocol errors
// never end the process: they are caught by ErrorTrap, and a broken
// connection only marks the connection as lost.
class X11Connection {
 public:
  // Nothing when the display cannot be opened.
  static std::unique_ptr<X11Connection> open(const QString& displayName);
  static std::unique_ptr<X11Connection> openDesktop() { return open(desktopDisplayName()); }

  struct OpenKey {
   private:
    friend class X11Connection;
    OpenKey() = default;
  };
  X11Connection(OpenKey, _XDisplay* display);
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  _XDisplay* display() const { return display_; }
  int socket() const;
  bool isLost() const { return lost_; }

  // Counts the protocol errors of the requests made while it lives.
  class ErrorTrap {
   public:
    explicit ErrorTrap(const X11Connection& connection);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to answer every request so far; the number of
    // errors they caused.
    int sync();
    // The serial numbers of the requests that failed, as far as sync() has seen.
    const std::vector<unsigned long>& failedRequests() const;

   private:
    const X11Connection& connection_;
    void (*previous_)();  // Xlib's handler type, which cannot be named without Xlib
  };

 private:
  static void onConnectionLost(_XDisplay* display, void* self);

  _XDisplay* display_;
  bool lost_ = false;
};

}  // namespace platform
