#include "support/TestEnvironment.h"

#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace testsupport {

namespace {

QTemporaryDir*& scratch() {
  static QTemporaryDir* folder = nullptr;
  return folder;
}

}  // namespace

void prepareProcessEnvironment() {
  if (scratch() != nullptr) return;
  scratch() = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/osku-test-XXXXXX"));  // lives for the process
  const QString root = scratch()->path();
  QDir().mkpath(root + QStringLiteral("/home/.local/share"));
  QDir().mkpath(root + QStringLiteral("/config"));
  qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/home/.local/share")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
  // No secret service unless a test starts one.
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root));
  platform::UserDefaults::useFolderForTests(root + QStringLiteral("/config"));
}

QString processScratchFolder() { return scratch() != nullptr ? scratch()->path() : QString(); }

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  while (!done()) {
    if (deadline.hasExpired()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

void pumpEvents(std::chrono::milliseconds duration) {
  QDeadlineTimer deadline(duration);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
}

IsolatedHome::IsolatedHome()
    : folder_(QDir::tempPath() + QStringLiteral("/osku-home-XXXXXX")),
      oldHome_(qgetenv("HOME")),
      oldDataHome_(qgetenv("XDG_DATA_HOME")) {
  QDir().mkpath(applicationSupport());
  qputenv("HOME", QFile::encodeName(folder_.path()));
  qputenv("XDG_DATA_HOME", QFile::encodeName(applicationSupport()));
  QDir().mkpath(folder_.path() + QStringLiteral("/config"));
  platform::UserDefaults::useFolderForTests(folder_.path() + QStringLiteral("/config"));
}

IsolatedHome::~IsolatedHome() {
  qputenv("HOME", oldHome_);
  qputenv("XDG_DATA_HOME", oldDataHome_);
  platform::UserDefaults::useFolderForTests(processScratchFolder() + QStringLiteral("/config"));
}

QString IsolatedHome::applicationSupport() const {
  return folder_.path() + QStringLiteral("/.local/share");
}

void writeFile(const QString& path, const QByteArray& content, bool executable) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  file.write(content);
  file.close();
  QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
  if (executable) permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
  file.setPermissions(permissions);
}

}  // namespace testsupport
