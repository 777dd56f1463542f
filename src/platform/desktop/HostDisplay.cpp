/*
 * Carries the desktop's display and X authority file in environment variables, so they outlast
 * later changes to DISPLAY and XAUTHORITY. rememberHostDisplay() must run before those changes;
 * the getters read the saved copies, and the socket lookup builds on them.
 */
#include "platform/desktop/HostDisplay.h"

#include "platform/files/FileTests.h"
#include "platform/system/HostFacts.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtGlobal>

#include <sys/stat.h>

namespace platform {

namespace {

bool isSocket(const QString& path) {
  struct stat status {};
  // stat() follows symbolic links, so a link to a socket counts; a missing path does not.
  return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace

void rememberHostDisplay() {
  const QByteArray display = qgetenv("DISPLAY");
  if (display.isEmpty()) {
    // Clears values inherited from a parent process, which would otherwise pass for this session's
    // display.
    qunsetenv("OSKU_HOST_DISPLAY");
    qunsetenv("OSKU_HOST_XAUTHORITY");
    return;
  }
  qputenv("OSKU_HOST_DISPLAY", display);
  QByteArray authority = qgetenv("XAUTHORITY");
  if (authority.isEmpty()) authority = QFile::encodeName(QDir::homePath()) + "/.Xauthority";
  qputenv("OSKU_HOST_XAUTHORITY", authority);
}

QString hostDisplay() {
  return qEnvironmentVariable("OSKU_HOST_DISPLAY");
}

QString hostXauthority() {
  return qEnvironmentVariable("OSKU_HOST_XAUTHORITY");
}

std::optional<int> localDisplayNumber(const QString& displayName) {
  // ":10.0" gives 10, while "localhost:10.0" does not match because only "unix" may precede the
  // colon. Six digits at most keep toInt() within range.
  static const QRegularExpression localName(QStringLiteral("^(?:unix)?:([0-9]{1,6})(?:\\.[0-9]+)?$"));
  const QRegularExpressionMatch match = localName.match(displayName);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).toInt();
}

std::optional<QString> localHostDisplaySocket() {
  const std::optional<int> number = localDisplayNumber(hostDisplay());
  if (!number) return std::nullopt;
  // Display ":1.0" leads to the file "X1"; the screen number plays no part.
  const QString socket = joinPath(HostFacts::active().x11SocketFolder, QStringLiteral("X") + QString::number(*number));
  if (!isSocket(socket)) return std::nullopt;
  return socket;
}

}  // namespace platform
