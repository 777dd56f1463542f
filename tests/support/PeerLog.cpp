/*
 * Gives a test peer a log file in a temporary folder of its own and condenses the end of that file
 * into one line for failure messages.
 */
#include "support/PeerLog.h"

#include <QDir>
#include <QFile>

namespace testsupport {

PeerLog::PeerLog(const QString& peerName)
    : folder_(QDir::tempPath() + QStringLiteral("/osku-%1-log-XXXXXX").arg(peerName)),
      path_(folder_.filePath(peerName + QStringLiteral(".log"))) {}

QString lastLinesOf(const QString& path, int count) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("(no output)");
  constexpr qint64 kTail = 16 * 1024;  // enough for the last lines of any peer
  // The seek may land inside a line, whose remainder then counts as a line.
  if (file.size() > kTail) file.seek(file.size() - kTail);
  QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  for (QString& line : lines) line = line.trimmed();
  lines.removeAll(QString());
  if (lines.isEmpty()) return QStringLiteral("(no output)");
  // Of 10 lines with a count of 6, mid(4) keeps the last six; with fewer lines than count, all
  // stay.
  return lines.mid(std::max<qsizetype>(0, lines.size() - count)).join(QStringLiteral(" | "));
}

QString peerFailure(const QString& what, const PeerLog& log) { return what + QStringLiteral(": ") + log.lastLines(); }

}  // namespace testsupport
