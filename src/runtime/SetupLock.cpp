#include "runtime/SetupLock.h"

#include "platform/files/FileTests.h"
#include "platform/files/Folders.h"
#include "runtime/SetupStop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace OskuBundledRuntime {

namespace {

// How often a waiting process looks again whether the other one is done, and
// whether it should give up waiting because it is quitting.
constexpr auto kRetryInterval = std::chrono::milliseconds(50);

}  // namespace

QString SetupLock::filePath() {
  return platform::joinPath(platform::Folders::applicationSupport(), QStringLiteral("Osku/setup.lock"));
}

void SetupLock::lock() {
  mutex_.lock();
  if (depth_++ == 0) lockFile();
}

void SetupLock::unlock() {
  if (--depth_ == 0) unlockFile();
  mutex_.unlock();
}

void SetupLock::lockFile() {
  const QString path = filePath();
  QDir().mkpath(QFileInfo(path).path());
  // Close-on-exec: a display server started under the lock must not inherit
  // it, or the lock would last as long as that server.
  const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Without a lock file (an unwritable folder) passes are still serialised
  // within this process.
  if (descriptor < 0) return;
  while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (setupPassesStopped()) {
      ::close(descriptor);
      return;
    }
    std::this_thread::sleep_for(kRetryInterval);
  }
  fileDescriptor_ = descriptor;
}

void SetupLock::unlockFile() {
  if (fileDescriptor_ < 0) return;
  ::flock(fileDescriptor_, LOCK_UN);
  ::close(fileDescriptor_);
  fileDescriptor_ = -1;
}

}  // namespace OskuBundledRuntime
