#pragma once

#include <QStringList>

#include <optional>

namespace testsupport {

// The running processes whose command name (as /proc shows it) is `name`,
// only children of `parent` when one is given; their ids as text.
QStringList processesNamed(const QString& name, std::optional<qint64> parent = std::nullopt);

// The command line of a running process, its program first; empty when it is gone.
QStringList commandLineOf(qint64 pid);

// The environment of a running process, one "NAME=value" an entry; empty when it is gone.
QStringList environmentOf(qint64 pid);

}  // namespace testsupport
