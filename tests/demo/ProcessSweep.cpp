/*
 * Finds processes by scanning /proc for an exact environment entry and signals them in two rounds.
 * The list is read afresh for each round and each poll, so a child started meanwhile is also found
 * and an ended process is not signalled from a stale list.
 */
#include "demo/ProcessSweep.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>

#include <unistd.h>

namespace demo {

namespace {

QList<pid_t> markedProcesses(const QByteArray& entry) {
  QList<pid_t> found;
  const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    bool isNumber = false;
    const pid_t pid = static_cast<pid_t>(name.toInt(&isNumber));
    // Entries such as "self" are not numbers, and this process must never signal itself.
    if (!isNumber || pid == ::getpid()) continue;
    QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environment.open(QIODevice::ReadOnly)) continue;  // gone, or not ours
    // The variables are separated by NUL bytes; comparing whole entries keeps A=1 from matching
    // A=12.
    const QList<QByteArray> variables = environment.readAll().split('\0');
    if (variables.contains(entry)) found.append(pid);
  }
  return found;
}

}  // namespace

void stopProcessesMarkedWith(const QString& name, const QString& value) {
  const QByteArray entry = name.toUtf8() + '=' + value.toUtf8();
  for (const pid_t pid : markedProcesses(entry)) ::kill(pid, SIGTERM);
  const QDeadlineTimer deadline(5000);
  while (!markedProcesses(entry).isEmpty() && !deadline.hasExpired()) QThread::msleep(50);
  for (const pid_t pid : markedProcesses(entry)) ::kill(pid, SIGKILL);
  const QDeadlineTimer killed(2000);
  while (!markedProcesses(entry).isEmpty() && !killed.hasExpired()) QThread::msleep(20);
}

}  // namespace demo
