/*
 * Looks up processes by command name, and reads a process's arguments and environment, straight
 * from /proc.
 */
#include "support/ProcessList.h"

#include <QDir>
#include <QFile>

namespace testsupport {

QStringList processesNamed(const QString& name, std::optional<qint64> parent) {
  QStringList found;
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A process may end between the listing and this open; it is then passed over.
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // pid (comm) state ppid ...
    const QString line = QString::fromUtf8(stat.readAll());
    const QString comm = line.section(u'(', 1).section(u')', 0, 0);
    // For "42 (nginx) S 7 ...", comm is "nginx" and rest begins with "S" and "7", so rest[1] is
    // the parent's id.
    const QStringList rest = line.section(u')', -1).split(u' ', Qt::SkipEmptyParts);
    if (comm != name || rest.size() < 2) continue;
    if (parent && rest[1] != QString::number(*parent)) continue;
    found << pid;
  }
  return found;
}

namespace {

// A /proc file of NUL-separated entries.
QStringList procEntries(qint64 pid, const char* file) {
  QFile entries(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
  if (!entries.open(QIODevice::ReadOnly)) return {};
  // Skipping empty parts removes the one after the final NUL, and empty arguments with it.
  return QString::fromUtf8(entries.readAll()).split(QChar(u'\0'), Qt::SkipEmptyParts);
}

}  // namespace

QStringList commandLineOf(qint64 pid) { return procEntries(pid, "cmdline"); }

QStringList environmentOf(qint64 pid) { return procEntries(pid, "environ"); }

}  // namespace testsupport
