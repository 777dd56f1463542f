#pragma once

#include "platform/desktop/X11Connection.h"

#include <memory>

namespace platform {

// Whether a compositing manager draws the desktop's X display: by the
// freedesktop convention every compositor owns the selection
// _NET_WM_CM_S<screen> while it runs. Without one, the transparent pixels of
// a window are shown as they are stored (black), not blended. GUI thread only.
class CompositingManagerProbe {
 public:
  // Nothing when the desktop display cannot be opened.
  static std::unique_ptr<CompositingManagerProbe> openDesktop();

  // Asks the X server now (one round trip). False once the connection is lost.
  bool isRunning() const;

  explicit CompositingManagerProbe(std::unique_ptr<X11Connection> connection);

 private:
  std::unique_ptr<X11Connection> connection_;
  unsigned long selection_;  // the atom _NET_WM_CM_S<default screen>
};

}  // namespace platform
