/*
 * Copies, creates and deletes entries on disk, and swaps a finished entry into place of an old
 * one. A StagingFolder picks a unique hidden name beside its target, the caller fills that path,
 * and commit() renames it over the target through replaceItem(). Without a successful commit the
 * destructor deletes what was prepared. Failures come back as a message in a FileError, where an
 * empty one means success; deletions report nothing.
 */
#include "runtime/FileOperations.h"

#include "runtime/SetupStop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <filesystem>
#include <system_error>

namespace OskuBundledRuntime::files {

namespace fs = std::filesystem;

namespace {

fs::path native(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

QString describe(const char* action, const QString& path, const std::error_code& error) {
  return QStringLiteral("Could not %1 “%2”: %3")
      .arg(QLatin1String(action), path, QString::fromLocal8Bit(error.message()));
}

// Names of the entries a staging leaves beside its target: the folder being
// prepared and the old entry on its way out.
QString stagingPrefix(const QString& target) { return u'.' + QFileInfo(target).fileName() + QStringLiteral(".partial-"); }
// For the target "/data/runtime" this gives ".runtime.old-", which uniqueSuffix() completes.
// removeLeftovers() searches by the same prefix.
QString retiredPrefix(const QString& target) { return u'.' + QFileInfo(target).fileName() + QStringLiteral(".old-"); }
QString besideTarget(const QString& target, const QString& name) { return QFileInfo(target).path() + u'/' + name; }
QString uniqueSuffix() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// One entry of a folder copy; folders keep their permissions.
void copyEntry(const fs::directory_entry& entry, const fs::path& to, std::error_code& error) {
  const fs::file_status status = entry.symlink_status(error);
  if (error) return;
  if (fs::is_directory(status)) {
    fs::create_directory(to, entry.path(), error);
  } else {
    fs::copy(entry.path(), to, fs::copy_options::copy_symlinks, error);
  }
}

}  // namespace

FileError copyItem(const QString& from, const QString& to) {
  std::error_code error;
  // The status is that of the entry itself, so even a link whose target is gone counts as existing
  // and is not written over.
  if (fs::exists(fs::symlink_status(native(to), error))) {
    return describe("copy to", to, std::make_error_code(std::errc::file_exists));
  }
  const fs::path source = native(from);
  const fs::path target = native(to);
  const fs::file_status status = fs::symlink_status(source, error);
  if (error) return describe("copy", from, error);
  if (!fs::is_directory(status)) {
    fs::copy(source, target, fs::copy_options::copy_symlinks, error);
    if (error) return describe("copy", from, error);
    return std::nullopt;
  }

  // Entry by entry, so that quitting Osku need not wait for a large tree.
  fs::create_directory(target, source, error);
  if (error) return describe("copy", from, error);
  fs::recursive_directory_iterator it(source, error);
  for (const fs::recursive_directory_iterator end; !error && it != end;) {
    // Asked before each entry, so a file already being copied is finished first. What was copied
    // until then stays in the target for the caller to remove.
    if (setupPassesStopped()) return describe("copy", from, std::make_error_code(std::errc::operation_canceled));
    const fs::path entry = it->path();
    // With source "/a/src", the entry "/a/src/x/y" lands at target / "x/y". A folder is visited
    // before its contents, so the parent is already there.
    copyEntry(*it, target / entry.lexically_relative(source), error);
    if (error) return describe("copy", QFile::decodeName(entry.c_str()), error);
    // Unlike ++, this reports a failure in error instead of throwing; the loop then ends and the
    // check below it returns the message.
    it.increment(error);
  }
  if (error) return describe("copy", from, error);
  return std::nullopt;
}

FileError createFolder(const QString& path) {
  std::error_code error;
  fs::create_directories(native(path), error);
  if (error) return describe("create", path, error);
  return std::nullopt;
}

FileError setPermissions(const QString& path, unsigned mode) {
  std::error_code error;
  fs::permissions(native(path), static_cast<fs::perms>(mode), fs::perm_options::replace, error);
  if (error) return describe("set permissions of", path, error);
  return std::nullopt;
}

// A link is removed without touching what it leads to, and a path that does not exist is no
// failure.
void removeItem(const QString& path) {
  std::error_code ignored;
  fs::remove_all(native(path), ignored);
}

FileError replaceItem(const QString& staged, const QString& target) {
  std::error_code error;
  QString retired;
  if (fs::exists(fs::symlink_status(native(target), error))) {
    // A folder cannot be renamed over a non-empty one: the old entry moves
    // aside first, under a name that marks it as a leftover.
    retired = besideTarget(target, retiredPrefix(target) + uniqueSuffix());
    fs::rename(native(target), native(retired), error);
    if (error) return describe("replace", target, error);
  }
  // Between the two renames nothing exists under the target's name. If this one fails, the old
  // entry is moved back, and it is deleted only once the new one is in place.
  fs::rename(native(staged), native(target), error);
  if (error) {
    std::error_code ignored;
    if (!retired.isEmpty()) fs::rename(native(retired), native(target), ignored);
    return describe("replace", target, error);
  }
  if (!retired.isEmpty()) removeItem(retired);
  return std::nullopt;
}

// Only the name is chosen here; nothing is created. Being in the target's own folder keeps
// commit() to a rename within that folder.
StagingFolder::StagingFolder(const QString& target)
    : target_(target), path_(besideTarget(target, stagingPrefix(target) + uniqueSuffix())) {}

StagingFolder::~StagingFolder() {
  if (!committed_) removeItem(path_);
}

FileError StagingFolder::commit() {
  auto error = replaceItem(path_, target_);
  // After a failed commit this stays false, so the destructor still removes the staged folder.
  committed_ = !error;
  return error;
}

void StagingFolder::removeLeftovers(const QString& target) {
  const QFileInfo info(target);
  const QDir folder(info.path());
  // Both prefixes start with a dot, so the listing finds them only with Hidden; System adds links
  // whose target is gone.
  const QStringList leftovers =
      folder.entryList({stagingPrefix(target) + u'*', retiredPrefix(target) + u'*'},
                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : leftovers) removeItem(folder.filePath(name));
}

}  // namespace OskuBundledRuntime::files
