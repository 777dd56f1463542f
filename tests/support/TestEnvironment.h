#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace testsupport {

// Gives the whole test process a throw-away HOME, XDG folders, settings file
// and TMPDIR, all inside one scratch folder, so no test touches the real
// user's files. The scratch folder goes when the program exits; one left by a
// program that died is removed when the next test program starts. Called by
// the test mains.
void prepareProcessEnvironment();

// The process-wide scratch folder made by prepareProcessEnvironment().
QString processScratchFolder();

// A session bus address where nothing listens (a socket path in `folder`, a
// folder of this program's own), for a program that is to reach no bus. With
// no address at all libdbus would fork to start a bus, and a fork of a
// threaded program may wait for ever on a lock another thread held (as under
// AddressSanitizer). prepareProcessEnvironment() sets it for the whole test
// program and fails any test after which the variable is found unset.
QByteArray unreachableSessionBus(const QString& folder);

// Runs the Qt event loop until done() is true or timeout passes; answers done().
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the Qt event loop for a while.
void pumpEvents(std::chrono::milliseconds duration);

// A fresh HOME with its own application-support and settings folders for one
// test; restores the previous values when dropped.
class IsolatedHome {
 public:
  IsolatedHome();
  ~IsolatedHome();
  IsolatedHome(const IsolatedHome&) = delete;
  IsolatedHome& operator=(const IsolatedHome&) = delete;

  QString path() const { return folder_.path(); }
  QString applicationSupport() const;  // $HOME/.local/share

 private:
  QTemporaryDir folder_;
  QByteArray oldHome_;
  QByteArray oldDataHome_;
};

// Sets or unsets environment variables of the test process, and puts back
// what each of them was when it is dropped.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  // An empty value unsets the variable.
  void set(const char* name, const QString& value);

 private:
  std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

// The desktop display Osku remembered at start (OSKU_HOST_DISPLAY and
// OSKU_HOST_XAUTHORITY), for as long as `environment` lives; empty values
// mean Osku started without a display.
void useHostDisplay(ScopedEnvironment& environment, const QString& display, const QString& authority);

// A socket file at path, of whoever runs this, as a server leaves one behind
// when it has ended; false when it cannot be made.
bool makeSocketFile(const QString& path);

// Writes a file (making its folders), optionally executable.
void writeFile(const QString& path, const QByteArray& content, bool executable = false);
// The whole of a file; empty when it cannot be read.
QByteArray readFile(const QString& path);

}  // namespace testsupport
