#pragma once

#include <QString>

#include <optional>

// File-system steps of the runtime setup. Each answers the file system's own
// description of what went wrong, or nothing on success.
namespace OskuBundledRuntime::files {

using FileError = std::optional<QString>;

// Copies a file or a whole folder (keeping permissions and symbolic links) to
// a destination that must not exist yet.
FileError copyItem(const QString& from, const QString& to);

// Creates a folder with every missing parent.
FileError createFolder(const QString& path);

// Sets the POSIX permission bits of one entry.
FileError setPermissions(const QString& path, unsigned mode);

// Removes an entry with everything in it; a failure is ignored.
void removeItem(const QString& path);

}  // namespace OskuBundledRuntime::files
