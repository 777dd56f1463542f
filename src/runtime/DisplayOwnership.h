#pragma once

#include <QString>

// Who holds an X display number of this machine. A client finds display N by
// three names: on Linux it connects to the abstract socket name first and to
// the socket file only when that fails, and the server holding the display
// keeps a lock file with its process id (written under a second name while
// the server takes the lock). A display is this user's only when all of them
// are: a check of the socket file alone is no check.
//
// The socket folder is trusted only as X servers trust it before they put a
// socket there: a real folder, not a link, owned by root or by this user, and
// sticky when others may write to it (so no one else can remove or replace
// an entry of this user's). In any other folder every name counts as taken
// and nothing is removed; what is read or removed there goes through the
// folder as it was checked, never again through its path.
namespace OskuBundledRuntime {

struct DisplayNames {
  QString socketFile;      // <socket folder>/X<n>
  QString abstractName;    // "@" and the socket file's path
  QString lockFile;        // <lock folder>/.X<n>-lock
  QString lockBeingTaken;  // <lock folder>/.tX<n>-lock, the lock file while a server writes it
};

DisplayNames displayNames(int number);

enum class DisplayNumberState {
  free,   // no socket file, no lock file under either name, no socket bound to the abstract name
  ours,   // every name held by a running server of this user's serving with the given authority file
  taken,  // anything else: another user's, a stale leftover, an untrusted socket folder, or not to be told apart
};

DisplayNumberState displayNumberState(int number, const QString& authorityFile);

// Whether process `pid` is the server that clients of display `number`
// reach: the lock file is this user's and names it (as does the lock being
// taken, if there is one), the socket file is a socket of this user's in a
// trusted socket folder, and every socket listening on either name is one of
// the process's own, which listens on both. The connections it accepts are
// listed under those names too; they come and go and count for nothing.
bool serverHoldsDisplay(int number, qint64 pid);

// Removes what a server of this user's left of the display when it ended
// (its lock files with a process that is gone, then a socket file or link of
// the user's that nothing listens on), so that the display can be served
// afresh. Nothing of another user's, nothing of a running server, and
// nothing at all when the socket folder is not trusted, is touched.
void removeLeftoversOfOurs(int number);

}  // namespace OskuBundledRuntime
