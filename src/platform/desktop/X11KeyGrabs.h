#pragma once

#include "platform/desktop/KeyEventCodes.h"

#include <functional>
#include <memory>
#include <variant>
#include <vector>

class QSocketNotifier;

namespace platform {

class X11Connection;

// Passive grabs on the root window of the desktop display for both Super keys
// and for every key pressed with Super, with and without Shift, Control, Alt,
// Lock and NumLock. Grabbed events never reach the focused window; each is
// translated to a keyevent::KeyEvent and handed to the handler on the GUI
// thread. The grabs end when the object is dropped.
class X11KeyGrabs {
 public:
  using Handler = std::function<void(const keyevent::KeyEvent&)>;

  enum class Failure {
    NoDisplay,  // the desktop display cannot be opened
    Refused,    // the server accepted none of the grabs
  };
  using Result = std::variant<std::unique_ptr<X11KeyGrabs>, Failure>;

  static Result install(Handler handler);

  ~X11KeyGrabs();
  X11KeyGrabs(const X11KeyGrabs&) = delete;
  X11KeyGrabs& operator=(const X11KeyGrabs&) = delete;

  struct Grab {
    int keyCode;
    unsigned int modifiers;
  };
  struct Masks {
    unsigned int super = 0;
    unsigned int alt = 0;
    unsigned int numLock = 0;
  };

  X11KeyGrabs(std::unique_ptr<X11Connection> connection, Handler handler, Masks masks, std::vector<Grab> grabs);

 private:
  void readEvents();

  std::unique_ptr<X11Connection> connection_;
  Handler handler_;
  Masks masks_;
  std::vector<Grab> grabs_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

// Translation of one X key event (already reduced to its parts) into the
// blocker's vocabulary; pure, so the mapping can be checked without a server.
keyevent::KeyEvent translateKeyEvent(bool pressed, unsigned long keysym, int xKeyCode, unsigned int state,
                                     const X11KeyGrabs::Masks& masks);

}  // namespace platform
