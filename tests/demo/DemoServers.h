#pragma once

#include <QString>

#include <array>

namespace demo {

// The remote desktop account the demo's user types. The demo's RDP server
// accepts any credentials; this user name is the one customer of the second
// directory schema, so signing in with it shows that schema's servers.
inline const QString kDemoUser = QStringLiteral("demo");
inline const QString kDemoPassword = QStringLiteral("demo");

// One row of a directory server list. Every demo server is this machine, so
// whichever one is picked, Launch reaches the demo's RDP server.
struct DemoServer {
  const char* country;
  const char* serverName;
  double cpuStatus;  // the list's order: ascending
};

inline constexpr std::array<DemoServer, 4> kFirstSchemaServers{{
    {"Germany", "Frankfurt 01", 12.5},
    {"Netherlands", "Amsterdam 02", 23.0},
    {"United Kingdom", "London 03", 31.5},
    {"United States", "New York 04", 48.0},
}};

inline constexpr std::array<DemoServer, 3> kSecondSchemaServers{{
    {"Norway", "Oslo Junior 1", 8.0},
    {"Sweden", "Stockholm Junior 2", 17.5},
    {"Finland", "Helsinki Junior 3", 26.0},
}};

inline QString displayName(const DemoServer& server) {
  return QString::fromUtf8(server.country) + QStringLiteral(" - ") + QString::fromUtf8(server.serverName);
}

inline const QString kServerAddress = QStringLiteral("127.0.0.1");

// Loopback ports of the deployment's peers.
inline constexpr quint16 kDatabasePort = 6446;
inline constexpr quint16 kWebPort = 8443;
inline constexpr quint16 kRemoteDesktopPort = 4300;

// The demo's position of the user (Berlin), so the API list's order by
// distance is visible.
inline const QByteArray kUserLocation = QByteArrayLiteral("52.52,13.405\n");

}  // namespace demo
