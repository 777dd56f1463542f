#pragma once

#include "runtime/FileOperations.h"
#include "runtime/InstallError.h"
#include "runtime/SetupLock.h"

#include <QString>

#include <optional>

// The steps behind performSetup() and startXServer(), open to the tests.
namespace OskuBundledRuntime {

// Serialises setup passes and display-server starts (see SetupLock).
SetupLock& setupLock();

// Copies the runtime from the resources into the installed root, replacing
// whatever is there.
std::optional<InstallError> installFromBundle();

// Completing the installed runtime with a display server: success, or the
// message that goes into the install log.
struct InstallOutcome {
  bool success = true;
  QString message;
};
InstallOutcome installBundledX11IfNeeded();

files::FileError chmodX11Tools();

bool startBundledXServer();
bool startSystemXQuartz();

// The installer package of the display server on the deployment's download host.
QString packageAddress();

QString failureHelpText(const QString& extra);
// The nearest folder above the resources that holds Extras/bundle_runtime.sh,
// else the deployment's fallback folder.
QString repoRootHint();

// The process id of the last display server started from the installed
// runtime, if any. The application stops it only when it does not come to
// hold the display; one that does outlives the application.
std::optional<qint64> xServerProcessId();

}  // namespace OskuBundledRuntime
