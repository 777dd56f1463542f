#pragma once

#include <QString>

#include <optional>

namespace platform {

// Remembers the desktop's display at start-up, before anything rewrites
// DISPLAY or XAUTHORITY for the connection tools: DISPLAY goes into
// OSKU_HOST_DISPLAY, and the X authority file the desktop's clients use (the
// XAUTHORITY Osku was started with, else the home folder's ".Xauthority", as
// Xlib reads it) into OSKU_HOST_XAUTHORITY. Without a DISPLAY neither is set.
void rememberHostDisplay();

// The remembered desktop display ("" when Osku started without one).
QString hostDisplay();
// The remembered X authority file of the desktop ("" when none was remembered).
QString hostXauthority();

// The display number of a display name that reaches a server on this machine
// through its socket file: ":N", ":N.S", "unix:N" or "unix:N.S". Absent for a
// display reached over the network (an ssh-forwarded "localhost:10.0") and
// for anything that is not a display name.
std::optional<int> localDisplayNumber(const QString& displayName);

// The socket file of the desktop display when the desktop is a local X server
// (Xorg, Xwayland, Xvfb...): its socket exists in the host's X11 socket folder.
// Absent for a forwarded desktop display and when there is none.
std::optional<QString> localHostDisplaySocket();

}  // namespace platform
