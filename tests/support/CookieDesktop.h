#pragma once

#include "support/WindowManager.h"
#include "support/XvfbServer.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// A desktop as a user logs into one: a private X server that admits only
// clients holding its cookie (kept in an X authority file of its own), managed
// by openbox. isRunning() is false when either did not come up.
class CookieDesktop {
 public:
  // extraServerArguments go to Xvfb (for example "-listen tcp").
  explicit CookieDesktop(const QStringList& extraServerArguments = {});
  ~CookieDesktop();
  CookieDesktop(const CookieDesktop&) = delete;
  CookieDesktop& operator=(const CookieDesktop&) = delete;

  bool isRunning() const;
  QString displayName() const { return server_ ? server_->displayName() : QString(); }
  QString authorityFile() const { return folder_.filePath(QStringLiteral("Xauthority")); }
  QString socketPath() const;
  // The system environment with DISPLAY and XAUTHORITY of this desktop.
  QProcessEnvironment environment() const;
  // Makes this the desktop of the whole test process (DISPLAY and XAUTHORITY).
  void becomeProcessDesktop() const;

 private:
  QTemporaryDir folder_;
  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<WindowManager> windowManager_;
};

}  // namespace testsupport
