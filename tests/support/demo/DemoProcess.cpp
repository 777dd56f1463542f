/*
 * Runs the demo as a child process, collects its merged output as lines, and looks for what it
 * leaves behind. Output flows from the process through readLines() into pending_ and then lines_,
 * which the waits search while they run the event loop. The leftover checks make sense only after
 * waitForExit() has succeeded, since a running demo is itself a child of this process.
 */
#include "support/demo/DemoProcess.h"

#include "support/TestEnvironment.h"
#include "support/launch/FreeRDPShadowServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// The fixed order keeps two programs from each holding a lock the other waits for, so a new
// resource has to take its place in it.
DemoResourceLocks::DemoResourceLocks() {
  // In the order every program takes them (PeerLock.h).
  for (const char* resource : {"display-10", "port-6446", "port-8443", "port-4300"}) {
    locks_.push_back(std::make_unique<PeerLock>(QLatin1String(resource)));
  }
}

// The subreaper setting comes before the start, so that a descendant orphaned at any point is
// handed to this process. It applies to the whole test program and stays on afterwards.
DemoProcess::DemoProcess(const QStringList& arguments, const QProcessEnvironment& extra)
    : scratch_(QDir::tempPath() + QStringLiteral("/osku-demo-test-XXXXXX")) {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  QDir().mkpath(scratch_.filePath(QStringLiteral("tmp")));
  QDir().mkpath(scratch_.filePath(QStringLiteral("locks")));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  environment.insert(QStringLiteral("TMPDIR"), scratch_.filePath(QStringLiteral("tmp")));
  // With the shared lock folder the demo could wait for locks that the test itself holds through
  // DemoResourceLocks.
  environment.insert(QStringLiteral("OSKU_PEER_LOCK_DIR"), scratch_.filePath(QStringLiteral("locks")));
  // Applied last, so a test can override any setting above, even put DISPLAY back.
  for (const QString& name : extra.keys()) environment.insert(name, extra.value(name));
  process_.setProcessEnvironment(environment);
  process_.setProcessChannelMode(QProcess::MergedChannels);
  QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { readLines(); });
  process_.start(QStringLiteral(OSKU_TEST_BINARY_DIR "/tests/osku_demo"), arguments);
  started_ = process_.waitForStarted(10000);
}

// Ends the run while the members still exist: pending_ and lines_ are destroyed before process_,
// and readLines() uses them.
DemoProcess::~DemoProcess() {
  if (process_.state() != QProcess::NotRunning) {
    process_.terminate();
    if (!process_.waitForFinished(120000)) process_.kill();
    process_.waitForFinished(5000);
  }
}

void DemoProcess::readLines() {
  pending_ += process_.readAllStandardOutput();
  qsizetype end = 0;
  // Only whole lines are decoded, so a UTF-8 character split between two reads stays intact. "rea"
  // and then "dy\npor" give the line "ready" and leave "por" pending.
  while ((end = pending_.indexOf('\n')) >= 0) {
    lines_.append(QString::fromUtf8(pending_.left(end)));
    pending_.remove(0, end + 1);
  }
}

// A line that came before the call counts too. Text without a closing newline is not seen here.
bool DemoProcess::waitForLine(const QString& text, std::chrono::milliseconds timeout) {
  const auto seen = [&] { return !lines_.filter(text).isEmpty(); };
  waitUntil([&] { return seen() || process_.state() == QProcess::NotRunning; }, timeout);
  readLines();
  return seen();
}

bool DemoProcess::waitForExit(std::chrono::milliseconds timeout) {
  const bool ended = waitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeout);
  readLines();
  // A last line without a newline is added here; the exchange empties pending_, so a second call
  // does not add it again.
  if (!pending_.isEmpty()) lines_.append(QString::fromUtf8(std::exchange(pending_, {})));
  return ended;
}

void DemoProcess::signal(int number) const {
  // The process id is 0 when nothing runs, and kill(0, ...) would signal the test program's own
  // group.
  if (process_.state() != QProcess::NotRunning) ::kill(static_cast<pid_t>(process_.processId()), number);
}

QStringList DemoProcess::leftoverProcesses() const {
  QStringList found;
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    bool isNumber = false;
    const pid_t pid = static_cast<pid_t>(entry.toInt(&isNumber));
    if (!isNumber) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // "pid (name) state ppid ...": the name may hold spaces, so read after the last ')'.
    const QByteArray text = stat.readAll();
    // "42 (my app) S 7 ..." becomes "S", "7", ...: state first, then parent id.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 2 || fields[1].toInt() != ::getpid()) continue;
    if (fields[0] == "Z") {  // an orphan that has ended: reap it
      ::waitpid(pid, nullptr, WNOHANG);
      continue;
    }
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    commandLine.open(QIODevice::ReadOnly);
    found.append(QString::fromUtf8(commandLine.readAll().replace('\0', ' ')).trimmed());
  }
  return found;
}

QStringList DemoProcess::leftoverFiles() const {
  QStringList found;
  // Covers the top level of tmp only; the locks folder beside it does not count.
  QDirIterator it(scratch_.filePath(QStringLiteral("tmp")), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  while (it.hasNext()) found.append(it.next());
  return found;
}

QList<quint16> portsAnswering(const QList<quint16>& ports) {
  QList<quint16> answering;
  for (const quint16 port : ports) {
    if (acceptsConnections(port)) answering.append(port);
  }
  return answering;
}

}  // namespace testsupport
