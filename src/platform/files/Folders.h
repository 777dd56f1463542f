#pragma once

#include <QString>

namespace platform::Folders {

// The user's application-support folder (~/.local/share on Linux).
QString applicationSupport();

// The application's resources: OSKU_RESOURCES_DIR when set (none when it names
// no folder), else
// <executable>/../share/osku when it exists, else the source tree's resources/.
// Empty when none of them exists.
QString resources();

// The user's home folder, as HOME names it.
QString home();

QString downloads();
QString temporary();

}  // namespace platform::Folders
