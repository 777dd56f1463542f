#pragma once

#include <QString>

// Who holds an X display number of this machine. A client finds display N by
// three names: on Linux it connects to the abstract socket name first and to
// the socket file only when that fails, and the server holding the display
// keeps a lock file with its process id. A display is this user's only when
// all three are: a check of the socket file alone is no check.
namespace OskuBundledRuntime {

struct DisplayNames {
  QString socketFile;    // <socket folder>/X<n>
  QString abstractName;  // "@" and the socket file's path
  QString lockFile;      // <lock folder>/.X<n>-lock
};

DisplayNames displayNames(int number);

enum class DisplayNumberState {
  free,   // no socket file, no lock file, no socket bound to the abstract name
  ours,   // every name held by a running server of this user's serving with the given authority file
  taken,  // anything else: another user's, a stale leftover, or not to be told apart from one
};

DisplayNumberState displayNumberState(int number, const QString& authorityFile);

// Whether process `pid` is the server that clients of display `number`
// reach: the lock file is this user's and names it, the socket file is a
// socket of this user's, and every socket bound to either name is one of the
// process's own, listening on both.
bool serverHoldsDisplay(int number, qint64 pid);

// Removes what a server of this user's left of the display when it ended
// (its lock file with a process that is gone, then a socket file or link of
// the user's that nothing listens on), so that the display can be served
// afresh. Nothing of another user's, and nothing of a running server, is touched.
void removeLeftoversOfOurs(int number);

}  // namespace OskuBundledRuntime
