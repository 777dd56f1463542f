/*
 * Measures this process's own memory, threads and sockets by parsing /proc/self afresh on each
 * call, with no state kept between calls.
 */
#include "support/ProcessCounters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace testsupport {

// Answers -1 when the file cannot be opened or has no VmHWM line.
qint64 peakResidentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith("VmHWM:")) continue;
    // "VmHWM:   2048 kB" gives the fields "2048" and "kB", and so 2097152 bytes.
    const QList<QByteArray> fields = line.mid(6).simplified().split(' ');
    return fields.value(0).toLongLong() * 1024;  // reported in kB
  }
  return -1;
}

int threadCount(const QString& namePrefix) {
  const QDir tasks(QStringLiteral("/proc/self/task"));
  int count = 0;
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (namePrefix.isEmpty()) {
      ++count;
      continue;
    }
    QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
    // A thread that ended after the listing has no comm file to open and is not counted.
    if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).startsWith(namePrefix)) ++count;
  }
  return count;
}

int openSocketCount() {
  const QDir descriptors(QStringLiteral("/proc/self/fd"));
  int count = 0;
  // Socket links point at no real file, and QDir lists such broken links only with QDir::System.
  for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
    // Qt may put the folder's path before a relative link target, so the text is searched for
    // anywhere in it.
    if (QFileInfo(descriptors.filePath(fd)).symLinkTarget().contains(QStringLiteral("socket:"))) ++count;
  }
  return count;
}

}  // namespace testsupport

namespace testsupport {

// Joins two sources by inode: the descriptors say which sockets are this process's, while the TCP
// tables, which cover the whole network namespace, say where each one is connected.
int openSocketCount(quint16 remotePort) {
  // The socket inodes this process holds...
  QSet<QString> held;
  const QDir descriptors(QStringLiteral("/proc/self/fd"));
  for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
    const QString target = QFileInfo(descriptors.filePath(fd)).symLinkTarget();
    const qsizetype open = target.indexOf(QStringLiteral("socket:["));
    // From "socket:[12345]", skipping the 8 characters of "socket:[" and dropping the closing
    // bracket leaves "12345".
    if (open >= 0) held.insert(target.mid(open + 8).chopped(1));
  }
  // ...among the TCP sockets whose remote end is on that port (columns:
  // sl local_address rem_address st ... inode).
  int count = 0;
  for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
    QFile file(QString::fromLatin1(table));
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QList<QByteArray> fields = lines[i].simplified().split(' ');
      if (fields.size() < 10) continue;
      const QByteArray remote = fields[2];
      bool ok = false;
      // The port is hexadecimal: "0100007F:20FB" gives 0x20FB, which is 8443.
      const uint port = remote.mid(remote.lastIndexOf(':') + 1).toUInt(&ok, 16);
      if (ok && port == remotePort && held.contains(QString::fromLatin1(fields[9]))) ++count;
    }
  }
  return count;
}

}  // namespace testsupport
