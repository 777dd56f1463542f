#pragma once

#include <QString>

namespace platform {

// The two file tests that the tool rules name: "executable" is an existing
// entry the current user may execute, "exists" is an existing entry of any kind.
bool isExecutable(const QString& path);
bool exists(const QString& path);

// Joins path components with exactly one "/" between them.
QString joinPath(const QString& folder, const QString& relative);

}  // namespace platform
