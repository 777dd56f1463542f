#include "support/PeerLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace testsupport {

PeerLock::PeerLock(const QString& resource) {
  // A test that holds the machine-wide locks for a child program it runs
  // points the child at a folder of its own, so the child does not wait for
  // its parent.
  QString folder = qEnvironmentVariable("OSKU_PEER_LOCK_DIR");
  if (folder.isEmpty()) folder = QStringLiteral("/tmp");
  const QByteArray path = QFile::encodeName(folder + QStringLiteral("/osku-peer-") + resource + QStringLiteral(".lock"));
  fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    while (::flock(fd_, LOCK_EX) != 0) {
    }
  }
}

PeerLock::~PeerLock() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

}  // namespace testsupport
