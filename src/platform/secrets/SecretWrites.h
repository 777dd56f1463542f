#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace platform::SecretWrites {

// Saves and removals of secret items, on a thread of their own. Each goes on
// the bus as soon as it is given, without waiting for the service to answer
// the ones before it: calls on one bus connection reach the service in the
// order they were sent, so the last value given for an item is the one it
// ends with, and a value already sent reaches the service even when the
// process ends before the service answers. A removal searches for the item
// first; a newer write of the item given meanwhile takes its place.
//
// done runs once the write has been answered, failed or been overtaken, on
// the writes' thread or in put. A secret of nothing is a removal.
void put(const QString& service, const QString& account, std::optional<QString> secret, std::function<void()> done);

// Waits until every write given so far is done, at most limit; true when all are.
bool waitUntilWritten(std::chrono::milliseconds limit = std::chrono::milliseconds::max());

// The items of the writes not done, each named once, as "account (service)".
QStringList unwritten();

}  // namespace platform::SecretWrites
