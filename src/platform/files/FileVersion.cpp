/*
 * Turns one stat call into a comparable value or a text key.
 */
#include "platform/files/FileVersion.h"

#include <QFile>

#include <sys/stat.h>

namespace platform {

std::optional<FileVersion> FileVersion::of(const QString& path) {
  struct stat status {};
  // stat follows links, so a link to a regular file counts, under the link's own path.
  if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  // A change 1.5 seconds after the epoch gives 1500000000.
  const qint64 modified = static_cast<qint64>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
  return FileVersion{path, static_cast<qint64>(status.st_size), modified};
}

QString FileVersion::key() const {
  return path + u'|' + QString::number(size) + u'|' + QString::number(modifiedNanoseconds);
}

}  // namespace platform
