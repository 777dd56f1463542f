#pragma once

#include <QString>

namespace demo {

// Stops every process of this user whose environment holds name=value: the
// application started with that marker and whatever it started in turn (the
// remote desktop client, its display server), which outlive it by design.
// SIGTERM first, SIGKILL for those still there after a few seconds.
void stopProcessesMarkedWith(const QString& name, const QString& value);

}  // namespace demo
