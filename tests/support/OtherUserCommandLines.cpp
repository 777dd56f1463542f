/*
 * Drives a helper program that runs as another user and prints the command lines it sees, one a
 * line, after a first line naming its uid. The constructor starts it, isWatching() checks that
 * first line, and the queries parse the rest. Output is gathered by collect(), which the queries
 * call first, so each answer covers what has arrived by then.
 */
#include "support/OtherUserCommandLines.h"

#include "support/TestEnvironment.h"

#include <QFileInfo>

#include <unistd.h>

namespace testsupport {

using namespace std::chrono_literals;

namespace {

// Arguments are separated by 0x1f, and a newline inside an argument travels as 0x1e, since a real
// newline ends the whole line.
QStringList argumentsOf(const QByteArray& line) {
  QStringList arguments;
  for (QByteArray argument : line.split('\x1f')) arguments << QString::fromUtf8(argument.replace('\x1e', '\n'));
  return arguments;
}

}  // namespace

OtherUserCommandLines::OtherUserCommandLines() : reader_(std::make_unique<QProcess>()) {
  reader_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  reader_->setWorkingDirectory(QStringLiteral("/"));
  reader_->start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                             QStringLiteral("--clear-groups"), QStringLiteral(OSKU_COMMAND_LINE_WATCHER)});
  if (!reader_->waitForStarted()) failure_ = QStringLiteral("setpriv did not start: ") + reader_->errorString();
}

OtherUserCommandLines::~OtherUserCommandLines() { stop(); }

bool OtherUserCommandLines::isWatching() {
  if (!failure_.isEmpty()) return false;
  waitUntil([&] {
    collect();
    return !lines_.isEmpty() || reader_->state() != QProcess::Running;
  }, 10s);
  // Empty when the reader ended or the wait ran out before a full line came, which then counts as
  // a failed start.
  const QByteArray first = lines_.value(0);
  if (!first.startsWith("uid ")) {
    failure_ = QStringLiteral("the reader did not start as another user (setpriv needs root): ") +
               QString::fromUtf8(first);
    return false;
  }
  // Skips the four characters of "uid ", so "uid 65534" gives 65534.
  if (first.mid(4).toUInt() == ::getuid()) {
    failure_ = QStringLiteral("the reader runs as this process's own user");
    return false;
  }
  return reader_->state() == QProcess::Running;
}

void OtherUserCommandLines::stop() {
  if (reader_->state() == QProcess::NotRunning) return;
  // The end of its input is the reader's signal to finish; it is killed if it has not done so
  // within 10 seconds.
  reader_->closeWriteChannel();
  if (!reader_->waitForFinished(10000)) {
    reader_->kill();
    reader_->waitForFinished();
  }
  collect();
}

void OtherUserCommandLines::collect() {
  output_ += reader_->readAllStandardOutput();
  qsizetype end = 0;
  // Moves only whole lines to lines_; an unfinished one stays in output_ until its newline
  // arrives.
  while ((end = output_.indexOf('\n')) >= 0) {
    lines_ << output_.left(end);
    output_.remove(0, end + 1);
  }
}

QList<QStringList> OtherUserCommandLines::seen() {
  collect();
  QList<QStringList> commandLines;
  // The first line is the uid announcement, not a command line.
  for (const QByteArray& line : lines_.mid(1)) commandLines << argumentsOf(line);
  return commandLines;
}

QList<QStringList> OtherUserCommandLines::holding(const QByteArray& secret) {
  collect();
  QList<QStringList> commandLines;
  for (const QByteArray& line : lines_.mid(1)) {
    if (line.contains(secret)) commandLines << argumentsOf(line);
  }
  return commandLines;
}

QList<QStringList> OtherUserCommandLines::ofProgram(const QString& programName) {
  QList<QStringList> commandLines;
  for (const QStringList& arguments : seen()) {
    if (QFileInfo(arguments.value(0)).fileName() == programName) commandLines << arguments;
  }
  return commandLines;
}

QList<QStringList> OtherUserCommandLines::ofProgramShowing(const QString& programName, const QString& password) {
  QList<QStringList> showing;
  for (const QStringList& arguments : ofProgram(programName)) {
    // For the password "x", the arguments "x" and "/p:x" match but "box" does not. The program's
    // own name is left out of the first comparison.
    if (arguments.mid(1).contains(password) || arguments.contains(QStringLiteral("/p:") + password)) {
      showing << arguments;
    }
  }
  return showing;
}

}  // namespace testsupport
