/*
 * Lays out a temporary folder tree and points the application at it through environment variables.
 * The constructor makes the folders, environment() derives the variables from them, and
 * rememberDemoSignIn() writes settings into the same tree. The sign-in has to be stored before the
 * application starts, because it reads it from there.
 */
#include "demo/OskuHome.h"

#include "demo/DemoServers.h"
#include "platform/threading/WriteBehind.h"
#include "session/keyring/KeychainHelper.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace demo {

OskuHome::OskuHome() : folder_(QDir::tempPath() + QStringLiteral("/osku-demo-home-XXXXXX")) {
  for (const char* sub : {"home/.local/share", "home/.cache", "config", "run"}) {
    QDir().mkpath(folder_.filePath(QLatin1String(sub)));
  }
  // The XDG rules require the runtime folder to be accessible to its owner alone.
  QFile::setPermissions(folder_.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString OskuHome::home() const { return folder_.filePath(QStringLiteral("home")); }

QString OskuHome::configHome() const { return folder_.filePath(QStringLiteral("config")); }

QProcessEnvironment OskuHome::environment(const QString& display, const QProcessEnvironment& extra) const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home());
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
  environment.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache"));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_.filePath(QStringLiteral("run")));
  environment.insert(QStringLiteral("DISPLAY"), display);
  // An inherited platform choice or Wayland socket could send the window somewhere other than the
  // X display given here.
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  environment.remove(QStringLiteral("OSKU_HOST_DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  // Applied last, so extra overrides everything above, even the variables just removed.
  for (const QString& name : extra.keys()) environment.insert(name, extra.value(name));
  return environment;
}

void OskuHome::rememberDemoSignIn() const {
  // The application's settings file: organisation "brevandt", application "osku".
  QSettings settings(configHome() + QStringLiteral("/brevandt/osku.conf"), QSettings::IniFormat);
  settings.setValue(QStringLiteral("osku_remember_user"), true);
  settings.setValue(QStringLiteral("osku_remember_pass"), true);
  settings.setValue(QStringLiteral("osku_username"), kDemoUser);
  // Writes the settings to disk now, before the password is handled.
  settings.sync();
  // The password goes to the keyring and not into the settings file, which holds only the user
  // name and the two flags.
  KeychainHelper::save(QStringLiteral("rdp_password"), kDemoPassword);
  // In the secret service before Osku starts and looks for it.
  platform::WriteBehind::flush();
}

}  // namespace demo
