#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

// The X access grants a session makes before its client starts
// ("+localhost", then "+SI:localuser:" and the login name, with xhost), and
// takes back when it is dropped: only those the display did not list before.
// They are made only on a server started for the sessions; on the desktop's
// own display the client has the user's cookie, and the desktop is left as it is.
class DisplayGrants {
 public:
  // Grants on the session's display as the runtime finds it now; nothing
  // when that is the desktop's own or no xhost is there.
  // Waits first for grants still being taken back, which would otherwise
  // remove the very entries these make.
  static std::unique_ptr<DisplayGrants> grantOnSessionDisplay();
  // Drops grants on Qt's pool: taking them back runs xhost, which the GUI
  // thread does not wait for.
  static void takeBackInBackground(std::unique_ptr<DisplayGrants> grants);

  DisplayGrants(QString xhost, QProcessEnvironment environment);
  ~DisplayGrants();
  DisplayGrants(const DisplayGrants&) = delete;
  DisplayGrants& operator=(const DisplayGrants&) = delete;

 private:
  void grant();
  QStringList accessList() const;
  void run(const QString& argument) const;

  QString xhost_;
  QProcessEnvironment environment_;
  QStringList added_;
};
