#pragma once

#include <QString>
#include <QStringList>

namespace demo {

// Runs in the application's place under the demo and checks that every
// service of the deployment answers the way the application sees it, through
// the application's own clients: the directory database for the demo
// customer and for anyone else, the metadata API with its news, the address
// echo and geolocation (the nearest server), the support page, the disk image
// and three real remote desktop sessions, whose command lines another local
// user reads throughout. One line per check.
class ServiceProbe {
 public:
  // True when every check passed.
  bool run();

 private:
  void report(const QString& check, bool passed, const QString& detail);
  void checkDatabase();
  void checkManagerRoad();
  void checkMetadataServers();
  void checkDownloads();

  bool allPassed_ = true;
};

}  // namespace demo
