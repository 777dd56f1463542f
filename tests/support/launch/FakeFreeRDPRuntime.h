#pragma once

#include "platform/system/HostFacts.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace testsupport {

class IsolatedHome;

// How one start of the fake FreeRDP client behaves after it has recorded its
// call: it writes `errorOutput` (after `noiseBytes` of filler on both output
// pipes when asked) and then ends the chosen way.
struct FakeClientAttempt {
  enum class End {
    exitStatus,       // exits with `code`
    signal,           // kills itself with signal `code`
    whenTerminated,   // runs until it is terminated
    whenReleased,     // runs until release(attempt) is called, then exits with `code`
    slowToClose,      // runs until terminated, then takes `code` ms to close, as a real client does
  };
  QByteArray errorOutput;
  End end = End::exitStatus;
  int code = 0;
  int noiseBytes = 0;

  static FakeClientAttempt exiting(int status, QByteArray errorOutput = {});
  static FakeClientAttempt killedBy(int signalNumber, QByteArray errorOutput = {});
  static FakeClientAttempt running();
  static FakeClientAttempt runningUntilReleased(int status);
  static FakeClientAttempt closingSlowly(int closeMs);
};

// A ready bundled runtime in the installed-runtime folder of `home`: a fake
// bin/xfreerdp (a bash script driven per attempt), a bin/xhost that records
// its calls and keeps an access list, and a display server of the user's
// (a fake X server) already serving display 10 with the runtime's cookie file. The host facts
// are rebased into a scratch folder, so no system tool is found. Restores the
// host facts when dropped.
class FakeFreeRDPRuntime {
 public:
  explicit FakeFreeRDPRuntime(const IsolatedHome& home);
  ~FakeFreeRDPRuntime();
  FakeFreeRDPRuntime(const FakeFreeRDPRuntime&) = delete;
  FakeFreeRDPRuntime& operator=(const FakeFreeRDPRuntime&) = delete;

  // Behaviour of the n-th start (1-based); starts without one exit with status 0.
  void setAttempt(int attempt, const FakeClientAttempt& behaviour);
  // Lets a client started with runningUntilReleased() exit.
  void release(int attempt);
  // Replaces the client with one the system cannot start (its interpreter is missing).
  void makeClientUnstartable();
  void removeXhost();

  QString clientPath() const;
  QString installedRoot() const;

  // What the fake tools recorded.
  int attempts() const;
  QStringList argumentsOf(int attempt) const;
  QString homeOf(int attempt) const;
  // Everything the attempt read on its standard input, up to its end.
  QString standardInputOf(int attempt) const;
  // DISPLAY and XAUTHORITY of the attempt, joined by " ".
  QString displayOf(int attempt) const;
  std::optional<qint64> processIdOf(int attempt) const;
  // One entry per xhost run that grants or takes back: its arguments joined by " ".
  QStringList xhostCalls() const;
  // HOME as each xhost run saw it.
  QStringList xhostHomes() const;
  // The display's access list as the client of the attempt found it at its
  // start, and as it is now: one entry a line ("INET:localhost", "SI:localuser:name").
  QStringList accessListAtStartOf(int attempt) const;
  QStringList accessList() const;

  // From now on every xhost run waits, before it does anything, until the
  // test lets it go on, and then takes 150 ms.
  void holdEachXhostRun();
  struct HeldXhostRun {
    QString run;        // names the run for letXhostRunOn()
    QString arguments;  // joined by " "; empty for a listing
  };
  // The runs waiting now, in no particular order.
  std::vector<HeldXhostRun> heldXhostRuns() const;
  void letXhostRunOn(const QString& run);
  // Lets the held runs go on, and holds no later one.
  void stopHoldingXhostRuns();
  // Held runs that began, and those that went on to a normal end (not killed).
  int xhostRunsStarted() const;
  int xhostRunsEnded() const;

 private:
  QString record(const QString& name) const;
  void startDisplayServer(const platform::HostFacts& facts);

  QTemporaryDir scratch_;
  QString installedRoot_;
  std::unique_ptr<QProcess> displayServer_;
};

// True while a process with this id exists (and is not a zombie of ours).
bool processIsAlive(qint64 pid);

}  // namespace testsupport
