#include "support/WindowManager.h"

#include "support/EventWait.h"
#include "support/TestEnvironment.h"

#include <QProcessEnvironment>

namespace testsupport {

namespace {

// A window manager announces itself on the root window.
bool displayIsManaged(const QProcessEnvironment& environment) {
  QProcess xprop;
  xprop.setProcessEnvironment(environment);
  xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
  if (!xprop.waitForFinished(kEventWaitMs)) return false;
  return xprop.exitCode() == 0 && xprop.readAllStandardOutput().contains("window id");
}

}  // namespace

WindowManager::WindowManager(const QString& displayName) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), displayName);
  process_ = std::make_unique<QProcess>();
  process_->setProcessEnvironment(environment);
  process_->setStandardOutputFile(QProcess::nullDevice());
  process_->setStandardErrorFile(QProcess::nullDevice());
  process_->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
  if (!process_->waitForStarted()) return;
  // Openbox takes seconds to manage a display on a busy machine; an openbox
  // that ended will not, so the wait stops there too.
  waitUntil([&] { return process_->state() != QProcess::Running || displayIsManaged(environment); }, kEventWait);
  running_ = process_->state() == QProcess::Running && displayIsManaged(environment);
}

WindowManager::~WindowManager() {
  if (process_->state() == QProcess::NotRunning) return;
  process_->terminate();
  if (!process_->waitForFinished(5000)) {
    process_->kill();
    process_->waitForFinished();
  }
}

}  // namespace testsupport
