#pragma once

#include "support/XvfbServer.h"

namespace testsupport {

// A test program whose widgets must live on a real X server (window
// geometry, screenshots, other X clients looking at its windows) asks for a
// private Xvfb from a namespace-scope initializer:
//   const bool kOwnDisplay = testsupport::requestOwnDisplay();
// The GUI test main then starts it before it makes the application object
// and runs the program on it with the xcb platform. Answers true.
bool requestOwnDisplay();

// The display started on that request; nullptr when none was asked for or it
// did not start.
const XvfbServer* ownDisplay();
// Why ownDisplay() is nullptr, for the test's failure message.
QString ownDisplayFailure();

// Called by the GUI test main before the application object exists.
void startRequestedDisplay();

}  // namespace testsupport
