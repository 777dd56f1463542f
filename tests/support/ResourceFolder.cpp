/*
 * Points the resource folder variable at a folder for as long as the object lives, then puts the
 * former value back.
 */
#include "support/ResourceFolder.h"

#include "support/TestEnvironment.h"

#include <QFile>

namespace testsupport {

namespace {

constexpr const char* kVariable = "OSKU_RESOURCES_DIR";

// Tells an unset variable from one set to empty, so the destructor can restore either state.
std::optional<QByteArray> currentValue() {
  if (!qEnvironmentVariableIsSet(kVariable)) return std::nullopt;
  return qgetenv(kVariable);
}

}  // namespace

ResourceFolder::ResourceFolder() : ResourceFolder(QString()) {}

ResourceFolder::ResourceFolder(const QString& existing) : previous_(currentValue()) {
  // An empty path selects the object's own temporary folder.
  qputenv(kVariable, QFile::encodeName(existing.isEmpty() ? own_.path() : existing));
}

ResourceFolder::~ResourceFolder() {
  if (previous_) {
    qputenv(kVariable, *previous_);
  } else {
    qunsetenv(kVariable);
  }
}

void ResourceFolder::put(const QString& name, const QByteArray& content) const { writeFile(filePath(name), content); }

}  // namespace testsupport
