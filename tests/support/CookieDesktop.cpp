/*
 * Brings up an Xvfb server that demands a cookie, then openbox on it, and hands out the display's
 * name and cookie file. The constructor works in stages and returns at the first failure, which
 * isRunning() later sees as a null pointer or a process that is not running. The order is fixed:
 * the server needs the cookie file, and openbox needs the server and its display number.
 */
#include "support/CookieDesktop.h"

#include "support/EventWait.h"

#include <QProcess>
#include <QRandomGenerator>

namespace testsupport {

namespace {

// Four 32-bit random words fill the 16 bytes, which gives 32 hex digits, the form xauth takes.
QString freshCookie() {
  QByteArray bytes(16, '\0');
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
  return QString::fromLatin1(bytes.toHex());
}

bool addCookie(const QString& file, const QString& display, const QString& cookie) {
  QProcess xauth;
  xauth.start(QStringLiteral("xauth"), {QStringLiteral("-q"), QStringLiteral("-f"), file, QStringLiteral("add"), display,
                                        QStringLiteral("."), cookie});
  // A missing xauth, a crash, a timeout and a non-zero exit code all give false.
  return xauth.waitForFinished(kEventWaitMs) && xauth.exitStatus() == QProcess::NormalExit && xauth.exitCode() == 0;
}

}  // namespace

CookieDesktop::CookieDesktop(const QStringList& extraServerArguments) {
  // The server takes every cookie of the file it is given; the entry that
  // names its display number follows once that number is known.
  const QString cookie = freshCookie();
  if (!addCookie(authorityFile(), QStringLiteral(":0"), cookie)) return;
  server_ = std::make_unique<XvfbServer>(QStringList{QStringLiteral("-auth"), authorityFile()} + extraServerArguments);
  if (!server_->isRunning() || !addCookie(authorityFile(), displayName(), cookie)) return;
  // openbox is a client of this desktop like any other.
  const QByteArray previous = qgetenv("XAUTHORITY");
  // openbox gets the cookie through this process's environment, so the variable is switched only
  // while it starts; one that was empty before ends up unset.
  qputenv("XAUTHORITY", authorityFile().toUtf8());
  windowManager_ = std::make_unique<WindowManager>(displayName());
  if (previous.isEmpty()) {
    qunsetenv("XAUTHORITY");
  } else {
    qputenv("XAUTHORITY", previous);
  }
}

CookieDesktop::~CookieDesktop() = default;

bool CookieDesktop::isRunning() const {
  return server_ && server_->isRunning() && windowManager_ && windowManager_->isRunning();
}

QString CookieDesktop::socketPath() const {
  // Display ":5" gives "/tmp/.X11-unix/X5".
  return QStringLiteral("/tmp/.X11-unix/X") + displayName().mid(1);
}

QProcessEnvironment CookieDesktop::environment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), displayName());
  environment.insert(QStringLiteral("XAUTHORITY"), authorityFile());
  return environment;
}

void CookieDesktop::becomeProcessDesktop() const {
  qputenv("DISPLAY", displayName().toUtf8());
  qputenv("XAUTHORITY", authorityFile().toUtf8());
}

}  // namespace testsupport
