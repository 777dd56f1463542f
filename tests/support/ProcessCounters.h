#pragma once

#include <QString>

namespace testsupport {

// What this process holds right now, read from /proc/self: the peak resident
// memory so far (VmHWM, bytes), its threads (optionally only those whose name
// starts with a prefix) and its open sockets (optionally only TCP sockets
// connected to a remote port).
qint64 peakResidentBytes();
int threadCount(const QString& namePrefix = QString());
int openSocketCount();
int openSocketCount(quint16 remotePort);

}  // namespace testsupport
