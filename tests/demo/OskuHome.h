#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace demo {

// A throw-away home for the application: HOME, the XDG folders and a private
// runtime folder, so its settings, runtime and remembered password never touch
// the real user's. Removed when dropped.
class OskuHome {
 public:
  OskuHome();
  bool isValid() const { return folder_.isValid(); }

  QString home() const;
  QString configHome() const;

  // The environment the application runs with: this process's, with this
  // home, the given display and every variable named in extra.
  QProcessEnvironment environment(const QString& display, const QProcessEnvironment& extra) const;

  // Stores the demo user as a remembered sign-in, the way the application
  // keeps it when "Remember" is on; the password goes to the secret service
  // this process is connected to.
  void rememberDemoSignIn() const;

 private:
  QTemporaryDir folder_;
};

}  // namespace demo
