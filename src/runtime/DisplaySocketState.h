#pragma once

#include <QString>

namespace OskuBundledRuntime {

// What the socket file of the application's own display holds, as its
// display-server start sees it.
enum class DisplaySocketState {
  absent,       // nothing there: a server has to be started
  running,      // a socket file of this user's (even one left by a server that has ended),
                // or this user's link to the desktop's socket with the desktop's cookie in place
  replaceable,  // this user's link whose target is gone, or that leads elsewhere than the
                // desktop, or whose cookie is out of date: removed and served afresh
  foreign,      // an entry of another user: never used, since the session would be drawn,
                // and typed into, on a server of theirs
};

// socketPath is the display's socket file, runtimeXauthority the X authority
// file its clients are given.
DisplaySocketState displaySocketState(const QString& socketPath, int displayNumber, const QString& runtimeXauthority);

}  // namespace OskuBundledRuntime
