#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace platform {

// The user id a running process acts as; nothing when there is no such process.
std::optional<quint32> processOwner(qint64 pid);

// The arguments a running process was started with (the program first);
// nothing when they cannot be read.
std::optional<QList<QByteArray>> commandLineOf(qint64 pid);

// Whether no process has the id any more (and so the id names no one that
// could still be holding something).
bool processHasEnded(qint64 pid);

}  // namespace platform
