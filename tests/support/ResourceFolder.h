#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace testsupport {

// The application's resources (OSKU_RESOURCES_DIR) in a folder of the test's
// own, or in an existing one, while this lives; the variable is put back
// (or unset again) when it is dropped.
class ResourceFolder {
 public:
  ResourceFolder();
  explicit ResourceFolder(const QString& existing);
  ~ResourceFolder();
  ResourceFolder(const ResourceFolder&) = delete;
  ResourceFolder& operator=(const ResourceFolder&) = delete;

  // A file in the test's own folder.
  QString filePath(const QString& name) const { return own_.filePath(name); }
  void put(const QString& name, const QByteArray& content) const;

 private:
  QTemporaryDir own_;
  std::optional<QByteArray> previous_;
};

}  // namespace testsupport
