#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <chrono>

namespace testsupport {

// Watches the session bus (dbus-monitor) for the calls that change secret
// items: CreateItem on a collection (a save) and Delete on an item (a
// removal), and for Unlock on the service (libsecret's whole save asking for a
// locked collection), whoever sends them. Starts watching when made.
class SecretServiceCalls {
 public:
  SecretServiceCalls();
  ~SecretServiceCalls();
  SecretServiceCalls(const SecretServiceCalls&) = delete;
  SecretServiceCalls& operator=(const SecretServiceCalls&) = delete;

  bool isWatching() const { return watching_; }
  int saves() { return count("member=CreateItem"); }
  int removals() { return count("member=Delete"); }
  int unlocks() { return count("member=Unlock"); }

 private:
  int count(const QByteArray& member);

  QProcess monitor_;
  QByteArray seen_;
  bool watching_ = false;
};

}  // namespace testsupport
