#include "support/XcbScreenshots.h"

#include "support/TestEnvironment.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr const char* kChildMarker = "OSKU_XVFB_CHILD";

// The child leads a process group of its own, so that whatever it leaves
// behind (a peer it did not stop, a fork stuck before its exec) can be ended
// with it, and it ends when this program does, even by SIGKILL.
void leadOwnGroupAndEndWithParent(pid_t parent) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);  // the parent ended before the line above
}

}  // namespace

int runCasesUnderXvfb(const QString& gtestFilter) {
  XvfbServer server;
  if (!server.isRunning()) return -1;
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), server.displayName());
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QLatin1String(kChildMarker), QStringLiteral("1"));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  const pid_t parent = ::getpid();
  child.setChildProcessModifier([parent] { leadOwnGroupAndEndWithParent(parent); });
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + gtestFilter});
  if (!child.waitForStarted()) return -1;
  const auto group = static_cast<pid_t>(child.processId());
  const bool finished = child.waitForFinished(300000);
  // Nothing of the child's outlives it: a child that ran past its limit goes
  // with the rest of its group.
  ::kill(-group, SIGKILL);
  if (!finished) child.waitForFinished(-1);
  return finished && child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

bool isXvfbChild() { return qEnvironmentVariableIsSet(kChildMarker); }

QString saveScreenshot(QWidget& window, const QString& name) {
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return {};
  // Let queued layout work and the first frames of animations land.
  pumpEvents(std::chrono::milliseconds(400));
  const QPixmap shot = window.screen()->grabWindow(window.winId());
  const QString folder = QStringLiteral(OSKU_TEST_BINARY_DIR "/screenshots");
  QDir().mkpath(folder);
  const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
  return !shot.isNull() && shot.save(path, "PNG") ? path : QString();
}

}  // namespace testsupport
