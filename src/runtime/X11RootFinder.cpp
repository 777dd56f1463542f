/*
 * Searches a folder tree recursively for an unpacked X server and returns the path of the first
 * match, or nothing.
 */
#include "runtime/X11RootFinder.h"

#include "platform/files/FileTests.h"

#include <QDir>
#include <QFileInfo>

namespace OskuBundledRuntime {

namespace {

bool isDisplayServerTree(const QFileInfo& entry) {
  return entry.isDir() && !entry.isSymLink() && entry.fileName() == QLatin1String("X11") && QFileInfo(entry.path()).fileName() == QLatin1String("opt") &&
         platform::exists(platform::joinPath(entry.filePath(), QStringLiteral("bin/Xquartz")));
}

std::optional<QString> search(const QString& folder) {
  const QFileInfoList entries =
      QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
  for (const QFileInfo& entry : entries) {
    if (entry.fileName().startsWith(u'.')) continue;
    // Tested before descending, so a match is returned without looking inside it. An "X11" folder
    // without the server binary is searched like any other folder.
    if (isDisplayServerTree(entry)) return entry.filePath();
    if (entry.isDir() && !entry.isSymLink()) {
      if (auto found = search(entry.filePath())) return found;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> findX11Root(const QString& under) {
  if (!QFileInfo(under).isDir()) return std::nullopt;
  // Only entries below the start are tested: starting at /a/opt can find /a/opt/X11, starting at
  // /a/opt/X11 does not test that folder.
  return search(under);
}

}  // namespace OskuBundledRuntime
