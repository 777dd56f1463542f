#pragma once

// Osku from its first main window to the end of its event loop: what main()
// does once the application object is made and the session's interfaces to
// the user interface are registered. Quit signals (SIGTERM, SIGINT, SIGHUP)
// are taken while it runs. Returns the event loop's exit status.
int runOsku();
