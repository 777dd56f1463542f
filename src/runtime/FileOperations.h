#pragma once

#include <QString>

#include <optional>

// File-system steps of the runtime setup. Each answers the file system's own
// description of what went wrong, or nothing on success.
namespace OskuBundledRuntime::files {

using FileError = std::optional<QString>;

// Copies a file or a whole folder (keeping permissions and symbolic links) to
// a destination that must not exist yet. A copy of a folder stops between two
// entries once setup passes are stopped, which is reported as a failure.
FileError copyItem(const QString& from, const QString& to);

// Creates a folder with every missing parent.
FileError createFolder(const QString& path);

// Sets the POSIX permission bits of one entry.
FileError setPermissions(const QString& path, unsigned mode);

// Removes an entry with everything in it; a failure is ignored.
void removeItem(const QString& path);

// Puts the finished folder `staged` in the place of `target`, whatever is
// there, in one rename: a reader sees the old entry or the new one, never a
// mixture. The old entry is removed afterwards.
FileError replaceItem(const QString& staged, const QString& target);

// A folder beside `target` in which something is prepared before it takes
// target's place. Removed with what it holds unless it was put in place.
class StagingFolder {
 public:
  explicit StagingFolder(const QString& target);
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const QString& path() const { return path_; }
  // Puts the staged folder in target's place (replaceItem).
  FileError commit();

  // Removes what interrupted stagings of target left beside it.
  static void removeLeftovers(const QString& target);

 private:
  QString target_;
  QString path_;
  bool committed_ = false;
};

}  // namespace OskuBundledRuntime::files
