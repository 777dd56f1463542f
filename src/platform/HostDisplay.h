#pragma once

namespace platform {

// Remembers the desktop's display: copies DISPLAY into OSKU_HOST_DISPLAY, once,
// at start-up, before anything rewrites DISPLAY for the connection tools.
void rememberHostDisplay();

}  // namespace platform
