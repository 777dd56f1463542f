#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Every fixed system path and command that the connection-tool rules name.
// The macOS table keeps the values the rules were written for; the Linux table
// holds their counterparts here. Tests rebase a table into a temporary folder.
struct HostFacts {
  // FreeRDP clients installed on the machine, in the order they are tried.
  QStringList systemClientCandidates;
  // xhost programs installed on the machine, in the order they are tried.
  QStringList systemXhostCandidates;
  // The system display server counts as present when one of these exists ...
  QStringList systemDisplayServerExists;
  // ... or else when one of these is executable.
  QStringList systemDisplayServerExecutables;
  // Where the launcher looks for an installed display-server application.
  QStringList displayServerApplicationPlaces;
  // Whether the desktop's own display, when it is a local X server, serves the
  // sessions (and so counts as a place of the display server before the above).
  bool desktopDisplayServesSessions = false;
  // How the system display server is started (the start is waited for). No
  // program: the system's display is the desktop's own, from the environment.
  QString systemDisplayServerProgram;
  QStringList systemDisplayServerArguments;
  // Folder of the X11 sockets, "X<display>" inside.
  QString x11SocketFolder;
  // Folder of the X servers' lock files, ".X<display>-lock" inside.
  QString x11LockFolder;
  // The system X11 tool folder, put first on PATH in system mode when it exists.
  QString systemX11BinFolder;
  // Folders a user-chosen client may be run from (each ends in "/"), before the
  // home and runtime entries that the runtime adds.
  QStringList allowedClientFolders;
  // OpenSSL provider folders outside the runtime, in search order.
  QStringList systemOpenSSLModuleFolders;

  static HostFacts macOS();
  static HostFacts linux();

  // The table with every absolute path prefixed by folder.
  HostFacts rebased(const QString& folder) const;

  // The table in force: the build host's, unless a test has put another in place.
  static HostFacts active();
  static void setActiveForTests(const HostFacts& facts);
  static void resetActiveForTests();
};

}  // namespace platform
