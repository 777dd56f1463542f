#pragma once

#include <QString>

namespace demo {

struct DemoOptions {
  QString program;         // the application to run against the deployment
  QString templatePath;    // deployment settings with the loopback addresses
  QString screenshotPath;  // without a display: where the window's picture goes
  bool signedOut = false;  // without a display: leave the sign-in to a driver
};

// Starts the deployment, runs the application against it until it quits or
// a stop signal arrives, and tears everything down. The exit code: the
// application's, 1 when the deployment could not start, 130 on a stop signal.
int runDemo(const DemoOptions& options);

}  // namespace demo
