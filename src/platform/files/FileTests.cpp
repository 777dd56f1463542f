/*
 * Answers questions about a path by asking the system anew at each call, and joins path text
 * without touching the disk.
 */
#include "platform/files/FileTests.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool isExecutable(const QString& path) {
  if (path.isEmpty()) return false;
  const QByteArray native = QFile::encodeName(path);
  struct stat info {};
  if (::stat(native.constData(), &info) != 0) return false;
  // A folder passes too when it may be searched.
  return ::access(native.constData(), X_OK) == 0;
}

bool exists(const QString& path) {
  if (path.isEmpty()) return false;
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

QString joinPath(const QString& folder, const QString& relative) {
  if (folder.isEmpty()) return relative;
  if (relative.isEmpty()) return folder;
  // A lone "/" survives as the root, so "/" and "/usr" give "/usr", while "a//" and "/b" give
  // "a/b".
  QString left = folder;
  while (left.size() > 1 && left.endsWith(u'/')) left.chop(1);
  QString right = relative;
  while (right.startsWith(u'/')) right.remove(0, 1);
  if (left == QLatin1String("/")) return left + right;
  return left + u'/' + right;
}

}  // namespace platform
