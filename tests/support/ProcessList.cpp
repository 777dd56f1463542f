#include "support/ProcessList.h"

#include <QDir>
#include <QFile>

namespace testsupport {

QStringList processesNamed(const QString& name, std::optional<qint64> parent) {
  QStringList found;
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // pid (comm) state ppid ...
    const QString line = QString::fromUtf8(stat.readAll());
    const QString comm = line.section(u'(', 1).section(u')', 0, 0);
    const QStringList rest = line.section(u')', -1).split(u' ', Qt::SkipEmptyParts);
    if (comm != name || rest.size() < 2) continue;
    if (parent && rest[1] != QString::number(*parent)) continue;
    found << pid;
  }
  return found;
}

QStringList commandLineOf(qint64 pid) {
  QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QChar(u'\0'), Qt::SkipEmptyParts);
}

}  // namespace testsupport
