#pragma once

namespace platform {
class QuitSignals;
}

// Osku from its first main window to the end of its event loop: what main()
// does once the application object is made and the session's interfaces to
// the user interface are registered. The quit signals caught since main()
// began (quitSignals, which outlives this call) quit Osku as the last window's
// close does; when one came before the window, no window is opened. Returns
// the exit status.
int runOsku(const platform::QuitSignals& quitSignals);
