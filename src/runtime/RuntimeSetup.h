#pragma once

#include "runtime/OskuBundledRuntime.h"

#include <QString>

#include <variant>

// The writing half of the runtime: setup passes and the display-server start.
namespace OskuBundledRuntime {

// The outcome of one setup pass: the mode in force after the display server
// started, or the complete user-facing failure text.
struct SetupSuccess {
  Mode mode;
};
struct SetupFailure {
  QString text;
};
using SetupResult = std::variant<SetupSuccess, SetupFailure>;

// One blocking pass that makes mode "bundled" work on this machine. Passes of
// the whole process are serialised.
SetupResult performSetup();

// Starts the display server of the active mode, with its fallbacks; true once
// the display's socket file exists. Holds the setup lock while it runs.
bool startXServer();

}  // namespace OskuBundledRuntime
