#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// The last `count` non-empty lines of a file, joined by " | ", or "(no output)".
QString lastLinesOf(const QString& path, int count = 6);

// A file that a test peer writes its own output to, so that a peer that does
// not come up can say why: its last lines go into the failure message.
class PeerLog {
 public:
  explicit PeerLog(const QString& peerName);
  PeerLog(const PeerLog&) = delete;
  PeerLog& operator=(const PeerLog&) = delete;

  QString path() const { return path_; }
  QString lastLines(int count = 6) const { return lastLinesOf(path_, count); }

 private:
  QTemporaryDir folder_;
  QString path_;
};

// "<what>: <the peer's last lines>", the one form every peer's failure takes.
QString peerFailure(const QString& what, const PeerLog& log);

}  // namespace testsupport
