/*
 * Works out each folder anew at every call, from Qt's standard locations or, for the resources,
 * from a list of candidates in a fixed order.
 */
#include "platform/files/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform::Folders {

QString applicationSupport() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString resources() {
  const QString fromEnvironment = qEnvironmentVariable("OSKU_RESOURCES_DIR");
  // A variable set to an empty text counts as unset and lets the search go on.
  if (!fromEnvironment.isEmpty()) {
    // A named folder that does not exist means the application has none.
    const QString folder = QDir::cleanPath(fromEnvironment);
    return QFileInfo(folder).isDir() ? folder : QString();
  }

  // applicationDirPath needs an application object, so without one the installed folder is passed
  // over.
  if (QCoreApplication::instance() != nullptr) {
    const QString installed =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/osku"));
    if (QFileInfo(installed).isDir()) return installed;
  }
  // The macro must expand to a string literal, so this path is fixed when the code is built.
  const QString sourceTree = QStringLiteral(OSKU_SOURCE_RESOURCES_DIR);
  if (QFileInfo(sourceTree).isDir()) return sourceTree;
  return {};
}

QString home() { return QDir::homePath(); }

QString downloads() {
  return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

QString temporary() { return QDir::tempPath(); }

}  // namespace platform::Folders
