#pragma once

#include <QObject>

namespace platform {

// Application-wide notifications. The session toolbar posts them; main windows observe.
class NotificationHub : public QObject {
  Q_OBJECT
 public:
  static NotificationHub& shared();

  void postOpenSettings() { emit oskuOpenSettings(); }
  void postShowHome() { emit oskuShowHome(); }

 signals:
  void oskuOpenSettings();
  void oskuShowHome();

 private:
  NotificationHub() = default;
};

}  // namespace platform
