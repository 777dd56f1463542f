#include "support/SecretService.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

namespace testsupport {

SecretService::SecretService() : folder_(QDir::tempPath() + QStringLiteral("/osku-keyring-XXXXXX")) {
  const QString home = folder_.path() + QStringLiteral("/home");
  const QString runtime = folder_.path() + QStringLiteral("/run");
  QDir().mkpath(home);
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home);
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
  environment.remove(QStringLiteral("DISPLAY"));

  QProcess bus;
  bus.setProcessEnvironment(environment);
  bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--fork"),
                                            QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
  if (!bus.waitForFinished(10000) || bus.exitCode() != 0) return;
  const QList<QByteArray> lines = bus.readAllStandardOutput().trimmed().split('\n');
  if (lines.size() < 2) return;
  const QByteArray address = lines[0].trimmed();
  busPid_ = lines[1].trimmed().toLongLong();
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));

  QProcess keyring;
  keyring.setProcessEnvironment(environment);
  keyring.start(QStringLiteral("gnome-keyring-daemon"),
                {QStringLiteral("--daemonize"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
  if (!keyring.waitForStarted(10000)) return;
  keyring.write("test-keyring-password");
  keyring.closeWriteChannel();
  if (!keyring.waitForFinished(10000) || keyring.exitCode() != 0) return;

  qputenv("DBUS_SESSION_BUS_ADDRESS", address);
  running_ = true;
}

SecretService::~SecretService() {
  // Ending the bus ends the keyring daemon, which exits when its bus goes away.
  if (busPid_ > 0) ::kill(static_cast<pid_t>(busPid_), SIGTERM);
  if (running_) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace testsupport

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

namespace {

std::unique_ptr<SecretService>& programService() {
  static std::unique_ptr<SecretService> service;
  return service;
}

class SecretServiceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { programService() = std::make_unique<SecretService>(); }
  void TearDown() override { programService().reset(); }
};

}  // namespace

bool addSecretServiceEnvironment() {
  ::testing::AddGlobalTestEnvironment(new SecretServiceEnvironment);  // gtest takes ownership
  return true;
}

bool secretServiceRuns() { return programService() && programService()->isRunning(); }

}  // namespace testsupport
