#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

namespace platform::X11WindowList {

using WindowId = quintptr;  // an X11 window id

// The session window of process pid on the desktop display, looked up in the
// window manager's client list (_NET_CLIENT_LIST) in its order. The first
// client that carries _NET_WM_PID == pid, is mapped and viewable, is a normal
// window (no _NET_WM_WINDOW_TYPE, or _NET_WM_WINDOW_TYPE_NORMAL) and is wider
// than 300 pixels decides: its id is returned when isOwnWindow accepts it (the
// caller knows its own top-level windows), otherwise nothing; later clients
// are not examined. Nothing as well when the display cannot be opened or has
// no client list.
std::optional<WindowId> findWindow(qint64 pid, const std::function<bool(WindowId)>& isOwnWindow);

}  // namespace platform::X11WindowList
