// TEMPORARY: stand-ins so the session layer links before the runtime setup
// lands. Delete this file when the real setup pass and display-server start arrive.
#include "runtime/RuntimeSetup.h"

#include "platform/FileTests.h"

namespace OskuBundledRuntime {

SetupResult performSetup() { return SetupFailure{QStringLiteral("The runtime setup is not available yet.")}; }

bool startXServer() { return platform::exists(unixSocketPath()); }

}  // namespace OskuBundledRuntime
