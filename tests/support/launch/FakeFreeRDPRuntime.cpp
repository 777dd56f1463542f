/*
 * Builds a runtime folder whose client and xhost are bash scripts, and starts a display server
 * process beside it. The test and the scripts talk through files in one records folder: the
 * scripts write down what they saw, the getters read it back, and the setters leave files that the
 * scripts look for. The client counts its starts in the `count` file, and that number ends the
 * names of its per-attempt files. So an attempt's behaviour has to be set before the start it is
 * meant for.
 */
#include "support/launch/FakeFreeRDPRuntime.h"

#include "platform/system/HostFacts.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace testsupport {

namespace {

// A file that cannot be opened reads as empty, so a getter called before its tool has run gives an
// empty or zero result instead of failing.
QString readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// Inside single quotes the shell takes every character as it is except the quote itself, so each
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
QString shellQuoted(const QString& text) {
  QString quoted = text;
  quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
  return u'\'' + quoted + u'\'';
}

}  // namespace

FakeClientAttempt FakeClientAttempt::exiting(int status, QByteArray errorOutput) {
  return FakeClientAttempt{std::move(errorOutput), End::exitStatus, status, 0};
}

FakeClientAttempt FakeClientAttempt::killedBy(int signalNumber, QByteArray errorOutput) {
  return FakeClientAttempt{std::move(errorOutput), End::signal, signalNumber, 0};
}

FakeClientAttempt FakeClientAttempt::running() { return FakeClientAttempt{{}, End::whenTerminated, 0, 0}; }

// Here `code` carries the closing time in milliseconds, not an exit status.
FakeClientAttempt FakeClientAttempt::closingSlowly(int closeMs) {
  return FakeClientAttempt{{}, End::slowToClose, closeMs, 0};
}

FakeClientAttempt FakeClientAttempt::runningUntilReleased(int status) {
  return FakeClientAttempt{{}, End::whenReleased, status, 0};
}

FakeFreeRDPRuntime::FakeFreeRDPRuntime(const IsolatedHome& home)
    : scratch_(QDir::tempPath() + QStringLiteral("/osku-fake-runtime-XXXXXX")),
      installedRoot_(home.applicationSupport() + QStringLiteral("/Osku/runtime")) {
  const platform::HostFacts facts = platform::HostFacts::linux().rebased(scratch_.path() + QStringLiteral("/host"));
  platform::HostFacts::setActiveForTests(facts);
  QDir().mkpath(facts.x11SocketFolder);
  QDir().mkpath(facts.x11LockFolder);
  // An empty name gives the records folder itself. It must exist before a script runs, because the
  // scripts write into it without creating it.
  QDir().mkpath(record({}));

  startDisplayServer(facts);
  // Quoted once here and assigned to a shell variable in both scripts, so a temporary path with
  // spaces or quotes still works there.
  const QString records = shellQuoted(record({}));
  writeFile(installedRoot_ + QStringLiteral("/opt/X11/bin/Xquartz"), "#!/bin/bash\nexit 0\n", true);
  // xhost keeps an access list as the X server would: "+name" adds the
  // entry (a plain host name as "INET:name"), "-name" removes it, and a run
  // without arguments prints the list after its heading.
  writeFile(installedRoot_ + QStringLiteral("/bin/xhost"),
            ("#!/bin/bash\nrecords=" + records + "\n"
             // Held: the run waits until the test has seen it (at most 30 s),
             // then takes 150 ms, as xhost does on a busy machine.
             "if [ -e \"$records/xhost-held\" ]; then\n"
             "  run=\"$records/xhost-run-$$\"\n"
             "  echo started >> \"$records/xhost-starts\"\n"
             "  printf '%s' \"$*\" > \"$run.held\"\n"
             "  for wait in $(seq 3000); do [ -e \"$run.seen\" ] && break; sleep 0.01; done\n"
             "  [ -e \"$run.seen\" ] || exit 3\n"
             "  sleep 0.15\n"
             "  trap 'echo ended >> \"$records/xhost-ends\"' EXIT\n"
             "fi\n"
             "list=\"$records/access-list\"\n"
             "touch \"$list\"\n"
             "if [ $# -eq 0 ]; then echo 'access control enabled, only authorized clients can connect'; "
             "cat \"$list\"; exit 0; fi\n"
             "printf '%s\\n' \"$*\" >> \"$records/xhost-calls\"\n"
             "printf '%s\\n' \"$HOME\" >> \"$records/xhost-homes\"\n"
             "entry=\"${1:1}\"; case \"$entry\" in *:*) ;; *) entry=\"INET:$entry\" ;; esac\n"
             "grep -vxF \"$entry\" \"$list\" > \"$list.new\"; mv \"$list.new\" \"$list\"\n"
             "[ \"${1:0:1}\" = + ] && echo \"$entry\" >> \"$list\"\n"
             "exit 0\n")
                .toUtf8(),
            true);
  // The process id is written after standard input has been read to its end, so once processIdOf()
  // has a value, the other records of that attempt are complete. The attempt's script is sourced,
  // not run as a child: its `exit`, `exec` and `$$` then act on the very process the test started.
  writeFile(clientPath(),
            ("#!/bin/bash\nrecords=" + records + "\n"
             "n=$(( $(cat \"$records/count\" 2>/dev/null || echo 0) + 1 ))\n"
             "echo \"$n\" > \"$records/count\"\n"
             "printf '%s\\n' \"$@\" > \"$records/args-$n\"\n"
             "printf '%s' \"$HOME\" > \"$records/home-$n\"\n"
             "printf '%s %s' \"$DISPLAY\" \"$XAUTHORITY\" > \"$records/display-$n\"\n"
             "cp \"$records/access-list\" \"$records/access-$n\" 2>/dev/null || : > \"$records/access-$n\"\n"
             // As the real client with "/from-stdin:force": the prompt on the
             // error output, then the input; all of it is kept, up to its end
             // (or 10 s, for a pipe that is never closed).
             "printf 'Password: ' >&2\n"
             "timeout 10 cat > \"$records/stdin-$n\"\n"
             "echo $$ > \"$records/pid-$n\"\n"
             "script=\"$records/attempt-$n.sh\"\n"
             "[ -f \"$script\" ] || exit 0\n"
             "source \"$script\"\n")
                .toUtf8(),
            true);
}

FakeFreeRDPRuntime::~FakeFreeRDPRuntime() {
  // The server has to be gone before the members are destroyed, since scratch_ holds its socket
  // and lock folders.
  displayServer_->terminate();
  displayServer_->waitForFinished();
  platform::HostFacts::resetActiveForTests();
}

void FakeFreeRDPRuntime::startDisplayServer(const platform::HostFacts& facts) {
  // A server of the user's that serves display 10 with the runtime's cookie
  // file, as one started by an earlier launch: every launch finds it running.
  displayServer_ = std::make_unique<QProcess>();
  displayServer_->setProgram(QStringLiteral(OSKU_FAKE_X_SERVER));
  displayServer_->setArguments({QStringLiteral(":10"), QStringLiteral("-auth"),
                                installedRoot_ + QStringLiteral("/.Xauthority"), QStringLiteral("--sockets"),
                                facts.x11SocketFolder, QStringLiteral("--locks"), facts.x11LockFolder});
  displayServer_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  displayServer_->start();
  const QString socket = facts.x11SocketFolder + QStringLiteral("/X10");
  // The socket file shows that the server is up. The wait is bounded at 500 steps of 10 ms, about
  // 5 s.
  for (int wait = 0; wait < 500 && !QFileInfo::exists(socket); ++wait) QThread::msleep(10);
}

QString FakeFreeRDPRuntime::record(const QString& name) const {
  return scratch_.path() + QStringLiteral("/records/") + name;
}

QString FakeFreeRDPRuntime::clientPath() const { return installedRoot_ + QStringLiteral("/bin/xfreerdp"); }

QString FakeFreeRDPRuntime::installedRoot() const { return installedRoot_; }

void FakeFreeRDPRuntime::setAttempt(int attempt, const FakeClientAttempt& behaviour) {
  const QString n = QString::number(attempt);
  const QString errorFile = record(QStringLiteral("stderr-") + n);
  // The error output travels in a file of its own that the script prints with cat, so its bytes
  // need no shell escaping.
  writeFile(errorFile, behaviour.errorOutput);

  QString script;
  if (behaviour.noiseBytes > 0) {
    // Turns that many zero bytes into the letter x. The same amount goes to standard output first
    // and then to standard error, so a caller that leaves either pipe unread blocks the client
    // once that pipe is full.
    const QString noise = QStringLiteral("head -c %1 /dev/zero | tr '\\0' 'x'").arg(behaviour.noiseBytes);
    script += noise + QStringLiteral("\n") + noise + QStringLiteral(" >&2\n");
  }
  script += QStringLiteral("cat ") + shellQuoted(errorFile) + QStringLiteral(" >&2\n");
  switch (behaviour.end) {
    case FakeClientAttempt::End::exitStatus:
      script += QStringLiteral("exit %1\n").arg(behaviour.code);
      break;
    case FakeClientAttempt::End::signal:
      // The two lines after kill are reached only if the signal does not end the shell; status 99
      // then tells this apart from an ordinary exit.
      script += QStringLiteral("kill -s %1 $$\nsleep 30\nexit 99\n").arg(behaviour.code);
      break;
    case FakeClientAttempt::End::whenTerminated:
      // exec keeps the recorded process id for the sleep, so ending that process leaves no child
      // behind that holds the pipes open.
      script += QStringLiteral("exec sleep 600\n");
      break;
    case FakeClientAttempt::End::slowToClose:
      // bash runs a trap only after the current foreground command has ended, so the loop sleeps
      // in 20 ms steps; one long sleep would hold up the closing. A `code` of 1500 becomes `sleep
      // 1.500`.
      script += QStringLiteral("trap 'sleep %1; exit 0' TERM\nwhile :; do sleep 0.02; done\n")
                    .arg(behaviour.code / 1000.0, 0, 'f', 3);
      break;
    case FakeClientAttempt::End::whenReleased:
      // Only the file's existence counts, so an attempt released before it starts exits on its
      // first check.
      script += QStringLiteral("while [ ! -e ") + shellQuoted(record(QStringLiteral("release-") + n)) +
                QStringLiteral(" ]; do sleep 0.02; done\nexit %1\n").arg(behaviour.code);
      break;
  }
  writeFile(record(QStringLiteral("attempt-") + n + QStringLiteral(".sh")), script.toUtf8());
}

void FakeFreeRDPRuntime::release(int attempt) {
  writeFile(record(QStringLiteral("release-") + QString::number(attempt)), {});
}

void FakeFreeRDPRuntime::makeClientUnstartable() {
  // The file is still there, so looking for the client succeeds and the failure comes when it is
  // started.
  writeFile(clientPath(), "#!/nonexistent/interpreter\n", true);
}

void FakeFreeRDPRuntime::removeXhost() { QFile::remove(installedRoot_ + QStringLiteral("/bin/xhost")); }

int FakeFreeRDPRuntime::attempts() const { return readText(record(QStringLiteral("count"))).trimmed().toInt(); }

QStringList FakeFreeRDPRuntime::argumentsOf(int attempt) const {
  QString text = readText(record(QStringLiteral("args-") + QString::number(attempt)));
  // Each argument was written with a newline after it, so just one is removed: the arguments "a"
  // and "" are stored as "a\n\n" and come back as two entries. With no record yet, the result is
  // one empty string, not an empty list.
  if (text.endsWith(u'\n')) text.chop(1);
  return text.split(u'\n');
}

QString FakeFreeRDPRuntime::homeOf(int attempt) const {
  return readText(record(QStringLiteral("home-") + QString::number(attempt)));
}

QString FakeFreeRDPRuntime::displayOf(int attempt) const {
  return readText(record(QStringLiteral("display-") + QString::number(attempt)));
}

QString FakeFreeRDPRuntime::standardInputOf(int attempt) const {
  return readText(record(QStringLiteral("stdin-") + QString::number(attempt)));
}

std::optional<qint64> FakeFreeRDPRuntime::processIdOf(int attempt) const {
  bool ok = false;
  const qint64 pid = readText(record(QStringLiteral("pid-") + QString::number(attempt))).trimmed().toLongLong(&ok);
  // Covers both a missing file and one that is created but not yet filled.
  if (!ok) return std::nullopt;
  return pid;
}

QStringList FakeFreeRDPRuntime::xhostCalls() const {
  return readText(record(QStringLiteral("xhost-calls"))).split(u'\n', Qt::SkipEmptyParts);
}

QStringList FakeFreeRDPRuntime::accessListAtStartOf(int attempt) const {
  return readText(record(QStringLiteral("access-") + QString::number(attempt))).split(u'\n', Qt::SkipEmptyParts);
}

QStringList FakeFreeRDPRuntime::accessList() const {
  return readText(record(QStringLiteral("access-list"))).split(u'\n', Qt::SkipEmptyParts);
}

void FakeFreeRDPRuntime::holdEachXhostRun() { writeFile(record(QStringLiteral("xhost-held")), {}); }

std::vector<FakeFreeRDPRuntime::HeldXhostRun> FakeFreeRDPRuntime::heldXhostRuns() const {
  std::vector<HeldXhostRun> held;
  const QDir records(record({}));
  for (const QString& name : records.entryList({QStringLiteral("xhost-run-*.held")}, QDir::Files, QDir::Name)) {
    // Cuts off ".held", so "xhost-run-4711.held" gives "xhost-run-4711", the name that
    // letXhostRunOn() expects.
    const QString run = name.chopped(5);
    // The .held file stays after a run is let go, so the .seen file beside it is what marks the
    // run as no longer waiting.
    if (records.exists(run + QStringLiteral(".seen"))) continue;
    held.push_back({run, readText(records.filePath(name))});
  }
  return held;
}

void FakeFreeRDPRuntime::stopHoldingXhostRuns() {
  // The flag goes first: if the runs were let go before it, one starting in between would be held
  // with nobody to release it.
  QFile::remove(record(QStringLiteral("xhost-held")));
  for (const HeldXhostRun& held : heldXhostRuns()) letXhostRunOn(held.run);
}

void FakeFreeRDPRuntime::letXhostRunOn(const QString& run) {
  writeFile(record(run + QStringLiteral(".seen")), {});
}

int FakeFreeRDPRuntime::xhostRunsStarted() const {
  return static_cast<int>(readText(record(QStringLiteral("xhost-starts"))).count(u'\n'));
}

int FakeFreeRDPRuntime::xhostRunsEnded() const {
  // The script sets its exit trap after the wait, so a run that gave up waiting and left with
  // status 3 is not counted.
  return static_cast<int>(readText(record(QStringLiteral("xhost-ends"))).count(u'\n'));
}

QStringList FakeFreeRDPRuntime::xhostHomes() const {
  return readText(record(QStringLiteral("xhost-homes"))).split(u'\n', Qt::SkipEmptyParts);
}

bool processIsAlive(qint64 pid) {
  // Signal 0 only asks whether the process exists. Zero and negative ids are refused first,
  // because kill() takes them as process groups.
  if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0) return false;
  // A zombie still answers kill(); it counts as gone.
  const QString status = readText(QStringLiteral("/proc/%1/stat").arg(pid));
  // The state letter follows the command name, which stands in parentheses and may itself contain
  // spaces or a ")". Searching from the end copes with that: "12 (a) b) Z 1" gives Z.
  const qsizetype close = status.lastIndexOf(u')');
  return close < 0 || status.mid(close + 2, 1) != QLatin1String("Z");
}

}  // namespace testsupport
