#pragma once

#include <QString>

namespace testsupport {
class NginxServer;
}

namespace demo {

// Where the application downloads the display server's disk image from.
inline const QString kDiskImagePath = QStringLiteral("XQuartz/XQuartz/releases/latest/download/XQuartz.dmg");

// Puts the demo's web services on the server: the metadata API (servers with
// real coordinates and three news items), the public-address echo, the
// geolocation reply, the support page and the disk image.
void serveWebContent(testsupport::NginxServer& web);

}  // namespace demo
