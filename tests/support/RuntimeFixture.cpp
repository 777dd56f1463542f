/*
 * Redirects the process-wide state that the tool rules read, namely the active host facts,
 * OSKU_RESOURCES_DIR and the desktop display, into temporary folders. The constructor installs all
 * of it before a test adds files, and the destructor resets the facts and the variable. That state
 * is global, so two live sandboxes would overwrite each other's settings.
 */
#include "support/RuntimeFixture.h"

#include "platform/settings/UserDefaults.h"

#include <QDir>

namespace testsupport {

RuntimeSandbox::RuntimeSandbox(const platform::HostFacts& facts) : oldResources_(qgetenv("OSKU_RESOURCES_DIR")) {
  platform::HostFacts::setActiveForTests(facts.rebased(system_.path()));
  qputenv("OSKU_RESOURCES_DIR", QFile::encodeName(resources_.path()));
  setDesktop({}, {});
}

RuntimeSandbox::~RuntimeSandbox() {
  platform::HostFacts::resetActiveForTests();
  // An unset variable was read as a null array, one set to nothing as an empty array, so each
  // returns to its own state.
  if (oldResources_.isNull()) {
    qunsetenv("OSKU_RESOURCES_DIR");
  } else {
    qputenv("OSKU_RESOURCES_DIR", oldResources_);
  }
}

QString RuntimeSandbox::installedRoot() const {
  return home_.applicationSupport() + QStringLiteral("/Osku/runtime");
}

void RuntimeSandbox::addExecutable(const QString& path) const {
  writeFile(path, "#!/bin/sh\nexit 0\n", true);
}

void RuntimeSandbox::addFile(const QString& path) const { writeFile(path, "data", false); }

void RuntimeSandbox::addFolder(const QString& path) const { QDir().mkpath(path); }

void RuntimeSandbox::setMode(const QString& stored) const {
  platform::UserDefaults::setString(QStringLiteral("osku_runtime_mode"), stored);
}

void RuntimeSandbox::setDesktop(const QString& display, const QString& authority) {
  useHostDisplay(environment_, display, authority);
}

void RuntimeSandbox::addLocalDisplaySocket(const QString& display) const {
  // mid(1) drops the colon, so ":7" becomes the file X7.
  makeSocketFile(platform::HostFacts::active().x11SocketFolder + QStringLiteral("/X") + display.mid(1));
}

void RuntimeSandbox::dropResources() {
  // A named resources folder that does not exist: the application has none.
  resources_.remove();
}

}  // namespace testsupport
