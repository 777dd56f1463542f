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

namespace testsupport {

namespace {

constexpr const char* kChildMarker = "OSKU_XVFB_CHILD";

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
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + gtestFilter});
  if (!child.waitForStarted()) return -1;
  child.waitForFinished(300000);
  return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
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
