/*
 * Finds a process's main window on the desktop through the window manager's client list. Each
 * listed window is tested for its process id, type, visibility and width, and the first to pass
 * ends the search. Each call opens its own connection, and an error trap covers windows that
 * vanish between requests.
 */
#include "platform/desktop/X11WindowList.h"

#include "platform/desktop/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace platform::X11WindowList {

namespace {

// Exclusive bound: a window 300 pixels wide is passed over, one of 301 qualifies.
constexpr int kMinimumSessionWidth = 300;

// The 32-bit items of a window property, or nothing when it is absent or of
// another type. Windows may vanish at any time; their errors are trapped.
std::optional<std::vector<unsigned long>> readProperty(Display* display, Window window, Atom property, Atom type) {
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 65536 items are read; any beyond that are ignored.
  const int status = XGetWindowProperty(display, window, property, 0, 1L << 16, False, type, &actualType,
                                        &actualFormat, &count, &remaining, &data);
  std::optional<std::vector<unsigned long>> items;
  if (status == Success && actualType == type && actualFormat == 32 && data != nullptr) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);  // Xlib widens format 32 to long
    items.emplace(values, values + count);
  }
  // Xlib may allocate data even when the items were rejected above, so it is freed on either path.
  if (data != nullptr) XFree(data);
  return items;
}

bool isNormalWindow(Display* display, Window window) {
  const Atom normal = XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False);
  const auto types = readProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM);
  // A window that states no type counts as normal.
  if (!types || types->empty()) return true;
  return types->front() == normal;
}

}  // namespace

std::optional<WindowId> findWindow(qint64 pid, const std::function<bool(WindowId)>& isOwnWindow) {
  const auto connection = X11Connection::openDesktop();
  if (!connection) return std::nullopt;
  Display* display = connection->display();
  // Declared after the connection so that it is destroyed first: its destructor still syncs on the
  // open display.
  X11Connection::ErrorTrap trap(*connection);

  const auto clients =
      readProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False), XA_WINDOW);
  // Without a client list from the window manager there is nothing to search.
  if (!clients) return std::nullopt;
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);

  for (const unsigned long client : *clients) {
    const auto owner = readProperty(display, client, pidAtom, XA_CARDINAL);
    if (!owner || owner->empty() || static_cast<qint64>(owner->front()) != pid) continue;
    if (!isNormalWindow(display, client)) continue;
    XWindowAttributes attributes;
    // Zero means the request failed, for instance because the window has closed since the list was
    // read; attributes is then not filled in.
    if (XGetWindowAttributes(display, client, &attributes) == 0) continue;
    if (attributes.map_state != IsViewable || attributes.width <= kMinimumSessionWidth) continue;
    const auto id = static_cast<WindowId>(client);
    if (isOwnWindow && isOwnWindow(id)) return id;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace platform::X11WindowList
