#pragma once

#include "platform/desktop/X11Connection.h"

#include <QString>

#include <memory>
#include <vector>

namespace testsupport {

// A plain X client window on a test display, on a connection of its own: it
// records the key events that reach it and can play the part of the missing
// window manager by setting the EWMH properties of windows and the root.
class X11ProbeWindow {
 public:
  struct KeySeen {
    bool pressed;
    unsigned long keysym;
    unsigned int state;
  };

  // width x height at (0, 0), mapped; check isValid().
  X11ProbeWindow(const QString& displayName, int width = 400, int height = 300);
  ~X11ProbeWindow();
  X11ProbeWindow(const X11ProbeWindow&) = delete;
  X11ProbeWindow& operator=(const X11ProbeWindow&) = delete;

  bool isValid() const { return connection_ != nullptr && window_ != 0; }
  unsigned long window() const { return window_; }

  void focus();
  // Reads what has arrived; the keys seen so far.
  const std::vector<KeySeen>& keys();

  void setPid(long pid);
  void setWindowType(const char* typeAtom);
  void unmap();
  // Sets _NET_CLIENT_LIST on the root window of the display.
  void publishClientList(const std::vector<unsigned long>& windows);

 private:
  unsigned long atom(const char* name) const;

  std::unique_ptr<platform::X11Connection> connection_;
  unsigned long window_ = 0;
  std::vector<KeySeen> keys_;
};

}  // namespace testsupport
