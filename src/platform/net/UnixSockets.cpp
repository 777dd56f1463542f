#include "platform/net/UnixSockets.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace platform {

namespace {

// The socket is listening for connections (__SO_ACCEPTCON in the Flags column).
constexpr quint64 kAcceptingFlag = 0x10000;

}  // namespace

std::vector<UnixSocketEntry> parseUnixSocketTable(const QByteArray& text) {
  // "Num: RefCount Protocol Flags Type St Inode [Path]", all numbers hexadecimal
  // but the inode; the path is the rest of the line and may hold spaces.
  std::vector<UnixSocketEntry> entries;
  const QList<QByteArray> lines = text.split('\n');
  for (qsizetype index = 1; index < lines.size(); ++index) {
    const QByteArray& line = lines[index];
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 7 || !fields[0].endsWith(':')) continue;
    bool flagsRead = false;
    bool inodeRead = false;
    const quint64 flags = fields[3].toULongLong(&flagsRead, 16);
    const quint64 inode = fields[6].toULongLong(&inodeRead, 10);
    if (!flagsRead || !inodeRead) continue;

    UnixSocketEntry entry;
    entry.inode = inode;
    entry.listening = (flags & kAcceptingFlag) != 0;
    if (fields.size() > 7) {
      // The path starts after the seventh field of the original line.
      qsizetype position = 0;
      for (int field = 0; field < 7; ++field) {
        while (position < line.size() && line[position] == ' ') ++position;
        while (position < line.size() && line[position] != ' ') ++position;
      }
      while (position < line.size() && line[position] == ' ') ++position;
      entry.name = QFile::decodeName(line.mid(position));
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<std::vector<UnixSocketEntry>> unixSockets() {
  QFile table(QStringLiteral("/proc/net/unix"));
  if (!table.open(QIODevice::ReadOnly)) return std::nullopt;
  // A proc file reports no size: read until the end.
  return parseUnixSocketTable(table.readAll());
}

std::set<quint64> socketInodesOfProcess(qint64 pid) {
  std::set<quint64> inodes;
  if (pid <= 0) return inodes;
  const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
  const QStringList descriptors = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& descriptor : descriptors) {
    // Each entry is a link such as "socket:[20370]".
    const QByteArray link = QFile::encodeName(folder + u'/' + descriptor);
    char target[64];
    const ssize_t length = ::readlink(link.constData(), target, sizeof(target));
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(target)) continue;
    const QString name = QString::fromLatin1(target, length);
    if (!name.startsWith(QLatin1String("socket:[")) || !name.endsWith(u']')) continue;
    bool read = false;
    const quint64 inode = name.mid(8, name.size() - 9).toULongLong(&read);
    if (read) inodes.insert(inode);
  }
  return inodes;
}

}  // namespace platform
