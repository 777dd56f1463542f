/*
 * Simulates a Linux machine in one temporary folder and fills it with shell scripts that stand in
 * for clients and display servers. The constructor makes the folders, then points
 * OSKU_RESOURCES_DIR, TMPDIR and the active host facts at them. The scripts append a line to files
 * in the scratch folder on each run, and the counting methods read those files back. The two
 * process functions at the end work by process id alone, so they also serve processes that are not
 * children of the test.
 */
#include "support/RuntimeSetupFixture.h"

#include "platform/system/HostFacts.h"
#include "platform/time/Timeouts.h"
#include "runtime/OskuBundledRuntime.h"
#include "runtime/RuntimeSetupSteps.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>

namespace testsupport {

namespace {

// Keeps "unset" apart from "set but empty", so that restore() can put back either one exactly.
std::optional<QByteArray> environmentValue(const char* name) {
  if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
  return qgetenv(name);
}

void restore(const char* name, const std::optional<QByteArray>& value) {
  if (value) {
    qputenv(name, *value);
  } else {
    qunsetenv(name);
  }
}

}  // namespace

RuntimeSetupFixture::RuntimeSetupFixture()
    : folder_(QDir::tempPath() + QStringLiteral("/osku-runtime-XXXXXX")),
      oldResources_(environmentValue("OSKU_RESOURCES_DIR")),
      oldTemporary_(environmentValue("TMPDIR")) {
  QDir().mkpath(resources());
  QDir().mkpath(socketFolder());
  QDir().mkpath(lockFolder());
  QDir().mkpath(temporaryFolder());
  QDir().mkpath(scratch());
  qputenv("OSKU_RESOURCES_DIR", QFile::encodeName(resources()));
  qputenv("TMPDIR", QFile::encodeName(temporaryFolder()));
  // Comes after the folders are made, so code that reads the active facts finds the rebased socket
  // and lock folders in place.
  platform::HostFacts::setActiveForTests(platform::HostFacts::linux().rebased(hostRoot()));
}

// The server is stopped in this body because the members are destroyed after it: folder_, with the
// socket and lock files, must outlast the server.
RuntimeSetupFixture::~RuntimeSetupFixture() {
  // The product never stops the display servers it starts.
  if (const auto server = OskuBundledRuntime::xServerProcessId()) stopProcess(*server);
  platform::HostFacts::resetActiveForTests();
  platform::Timeouts::clearOverridesForTests();
  restore("OSKU_RESOURCES_DIR", oldResources_);
  restore("TMPDIR", oldTemporary_);
}

QString RuntimeSetupFixture::resources() const { return folder_.path() + QStringLiteral("/resources"); }
QString RuntimeSetupFixture::resourceRuntime() const { return resources() + QStringLiteral("/OskuRuntime"); }
QString RuntimeSetupFixture::installedRoot() const { return OskuBundledRuntime::installedRoot(); }
QString RuntimeSetupFixture::hostRoot() const { return folder_.path() + QStringLiteral("/host"); }
// Rebases the Linux table afresh instead of reading the active facts, because the constructor
// calls this before it has installed them.
QString RuntimeSetupFixture::socketFolder() const { return platform::HostFacts::linux().rebased(hostRoot()).x11SocketFolder; }
QString RuntimeSetupFixture::socketPath(int display) const {
  return socketFolder() + QStringLiteral("/X") + QString::number(display);
}
QString RuntimeSetupFixture::lockFolder() const { return platform::HostFacts::linux().rebased(hostRoot()).x11LockFolder; }
QString RuntimeSetupFixture::temporaryFolder() const { return folder_.path() + QStringLiteral("/tmp"); }
QString RuntimeSetupFixture::scratch() const { return folder_.path() + QStringLiteral("/scratch"); }
// Gives an empty list while the script has not run yet, since its first run creates the file.
// Skipping empty parts drops the piece after the last newline.
QStringList RuntimeSetupFixture::systemDisplayChecks() const {
  QFile file(scratch() + QStringLiteral("/system-display-checks"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
QString RuntimeSetupFixture::startsFile() const { return scratch() + QStringLiteral("/display-server-starts"); }

void RuntimeSetupFixture::addResourceClient() {
  writeFile(resourceRuntime() + QStringLiteral("/bin/xfreerdp"), "#!/bin/sh\nexit 0\n", true);
}

// The echo precedes the body because a body that ends in exec never returns to the script. The
// path stands in single quotes, so it must not contain one itself.
QByteArray RuntimeSetupFixture::displayServerScript(const QString& body) const {
  return QByteArrayLiteral("#!/bin/bash\necho \"$1\" >> '") + QFile::encodeName(startsFile()) + "'\n" +
         body.toUtf8() + "\n";
}

// exec replaces the shell, so the fake server keeps the script's process id and a signal sent to
// that id reaches it. "$1" and XAUTHORITY are left for the shell to expand when the script runs.
QString RuntimeSetupFixture::fakeServerCommand() const {
  return QStringLiteral("exec '%1' \"$1\" -auth \"$XAUTHORITY\" --sockets '%2' --locks '%3'")
      .arg(QStringLiteral(OSKU_FAKE_X_SERVER), socketFolder(), lockFolder());
}

void RuntimeSetupFixture::addResourceDisplayServer() {
  writeFile(resourceRuntime() + QStringLiteral("/opt/X11/bin/Xquartz"), displayServerScript(fakeServerCommand()), true);
}

// The start is recorded before the wait begins, so displayServerStarts() can already be 1 while
// the server is still held. The script looks for the file every 0.05 seconds.
QString RuntimeSetupFixture::addHeldResourceDisplayServer() {
  const QString goAhead = scratch() + QStringLiteral("/go-ahead");
  writeFile(resourceRuntime() + QStringLiteral("/opt/X11/bin/Xquartz"),
            displayServerScript(QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done; %2")
                                    .arg(goAhead, fakeServerCommand())),
            true);
  return goAhead;
}

// Takes the paths from the active facts, so they lie under hostRoot() only while this fixture's
// facts are installed. Both candidate lists must have an entry, as first() needs one.
void RuntimeSetupFixture::addSystemDisplayServer() {
  const platform::HostFacts facts = platform::HostFacts::active();
  writeFile(facts.systemDisplayServerExecutables.first(), "#!/bin/sh\n", true);
  const QString script = QStringLiteral("#!/bin/bash\necho \"DISPLAY=$DISPLAY XAUTHORITY=$XAUTHORITY\" >> '%1'\n")
                             .arg(scratch() + QStringLiteral("/system-display-checks"));
  writeFile(facts.systemXhostCandidates.first(), script.toUtf8(), true);
}

// Counts newlines: starts for ":5" and ":6" leave ":5\n:6\n", which gives 2. A missing file means
// no start yet.
int RuntimeSetupFixture::displayServerStarts() const {
  QFile file(startsFile());
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return static_cast<int>(file.readAll().count('\n'));
}

// Signal 0 delivers nothing and only tests whether the process can be signalled. Ids of zero or
// below are refused first, because kill() would take them as process groups.
bool isProcessAlive(qint64 processId) {
  if (processId <= 0 || ::kill(static_cast<pid_t>(processId), 0) != 0) return false;
  // A detached process that has ended may linger as a zombie until reaped.
  QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray line = stat.readAll();
  // The command name in parentheses may itself contain ")", so the last one is used. In "42 (a) b)
  // Z 1" the state letter sits two places after it, here Z for a zombie. A line too short to hold
  // a state counts as alive.
  const qsizetype close = line.lastIndexOf(')');
  return close < 0 || close + 2 >= line.size() || line.at(close + 2) != 'Z';
}

// Returns at once for an id of 0 or a process that has ended, so callers need not check whether
// their process ever started.
void stopProcess(qint64 processId) {
  if (!isProcessAlive(processId)) return;
  // Detached servers are not our children; wait until the process is gone.
  // A server asked to stop takes its lock and socket files with it, so it is
  // given as long as a busy machine needs; one killed would leave them.
  const auto goneWithin = [processId](std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (isProcessAlive(processId) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !isProcessAlive(processId);
  };
  ::kill(static_cast<pid_t>(processId), SIGTERM);
  if (goneWithin(std::chrono::seconds(120))) return;
  ::kill(static_cast<pid_t>(processId), SIGKILL);
  goneWithin(std::chrono::seconds(120));
}

}  // namespace testsupport
