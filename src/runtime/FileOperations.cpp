#include "runtime/FileOperations.h"

#include <QFile>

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

}  // namespace

FileError copyItem(const QString& from, const QString& to) {
  std::error_code error;
  if (fs::exists(fs::symlink_status(native(to), error))) {
    return describe("copy to", to, std::make_error_code(std::errc::file_exists));
  }
  fs::copy(native(from), native(to), fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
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

void removeItem(const QString& path) {
  std::error_code ignored;
  fs::remove_all(native(path), ignored);
}

}  // namespace OskuBundledRuntime::files
