#include "runtime/DisplaySocketState.h"

#include "platform/HostDisplay.h"
#include "platform/XAuthority.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace OskuBundledRuntime {

namespace {

// The desktop's cookie is what the runtime's clients would send to the display.
bool carriesTheDesktopCookie(int displayNumber, const QString& runtimeXauthority) {
  const std::optional<int> desktop = platform::localDisplayNumber(platform::hostDisplay());
  if (!desktop) return false;
  return platform::localAuthorization(platform::hostXauthority(), *desktop) ==
         platform::localAuthorization(runtimeXauthority, displayNumber);
}

// The link's own text: a link is taken only as it was written, to the desktop's socket path.
QString linkText(const QByteArray& path) {
  char target[4096];
  const ssize_t length = ::readlink(path.constData(), target, sizeof(target));
  if (length <= 0 || static_cast<size_t>(length) >= sizeof(target)) return {};
  return QFile::decodeName(QByteArray(target, static_cast<qsizetype>(length)));
}

}  // namespace

DisplaySocketState displaySocketState(const QString& socketPath, int displayNumber, const QString& runtimeXauthority) {
  const QByteArray path = QFile::encodeName(socketPath);
  struct stat entry {};
  if (::lstat(path.constData(), &entry) != 0) {
    // An entry that cannot even be looked at is not one to start a server over.
    return errno == ENOENT ? DisplaySocketState::absent : DisplaySocketState::foreign;
  }
  if (entry.st_uid != ::geteuid()) return DisplaySocketState::foreign;
  if (!S_ISLNK(entry.st_mode)) return DisplaySocketState::running;

  const std::optional<QString> desktopSocket = platform::localHostDisplaySocket();
  if (!desktopSocket || linkText(path) != *desktopSocket) return DisplaySocketState::replaceable;
  return carriesTheDesktopCookie(displayNumber, runtimeXauthority) ? DisplaySocketState::running
                                                                                    : DisplaySocketState::replaceable;
}

}  // namespace OskuBundledRuntime
