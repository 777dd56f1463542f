#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// Where the connection tools (xfreerdp, xhost, the display server) live and
// how they are run. Every query re-reads the stored mode, the environment and
// the file system at each call; nothing is cached.
namespace OskuBundledRuntime {

enum class Mode { bundled, system };

inline constexpr int kBundledDisplayNumber = 10;
inline constexpr const char* kRuntimeModeKey = "osku_runtime_mode";

QString rawValue(Mode mode);
// "bundled" and "system" exactly; anything else, or nothing, reads as bundled.
Mode modeFromStored(const std::optional<QString>& stored);

// The stored mode, read as bundled when the system mode has no display to use.
Mode activeMode();
// Whether the system mode has a display: here the desktop's own, which
// needs a desktop display; where the host starts a system display server of
// its own, that server's.
bool systemModeHasADisplay();

// The X display a session is drawn on, always one of the user's own: the
// desktop's own display (a local desktop, and the system mode here), or the
// runtime's own private server on display 10 (a forwarded desktop display or
// none at all). Where the host starts a system display server of its own
// (XQuartz on macOS), the system mode uses that server's display 0.
struct SessionDisplay {
  enum class Kind { desktop, ownServer, systemServer };
  Kind kind = Kind::desktop;
  QString name;       // DISPLAY of the tools; empty without any display
  QString authority;  // XAUTHORITY of the tools
};
SessionDisplay sessionDisplay();

QString display();
QString installedRoot();
std::optional<QString> bundledRoot();
// The socket file of the session's display; empty for a display reached over the network.
QString unixSocketPath();
QString xauthorityPath();

bool isBundledInApp();
bool isBundledInstalled();
bool hasBundledX11();
std::optional<QString> systemFreeRDPPath();
std::optional<QString> systemXhostPath();
bool hasSystemXQuartz();

bool isReady();

QProcessEnvironment runtimeEnvironment();
QString resolvedFreeRDPPath();
QString discoverFreeRDPPath();
std::optional<QString> resolvedXhostPath();
QStringList allowedFreeRDPPathPrefixes();
std::optional<QString> resolvedOpenSSLModulesPath();

// Socket file of a display number in the host's X11 socket folder.
QString socketPathForDisplay(int displayNumber);

}  // namespace OskuBundledRuntime
