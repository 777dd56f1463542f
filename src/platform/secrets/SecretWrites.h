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
// Each call waits for the service as long as it takes (one waiting on its
// user's unlock may take minutes): a write is done only once the service
// has answered it, it has failed (logged with the service's error) or a
// newer write of the item has overtaken it. done runs then, on the writes'
// thread or in put. A secret of nothing is a removal.
void put(const QString& service, const QString& account, std::optional<QString> secret, std::function<void()> done);

// Waits until every write given so far is done, at most limit; true when all are.
bool waitUntilWritten(std::chrono::milliseconds limit = std::chrono::milliseconds::max());

// The items of the writes not done, as "account (service)", each named
// once in each list: those whose change is on the bus (the service may still
// make it once it answers, even after this process has ended), and those
// whose change is not, such as a removal whose search is unanswered (these
// end with the process).
struct Unwritten {
  QStringList sent;
  QStringList unsent;
  bool isEmpty() const { return sent.isEmpty() && unsent.isEmpty(); }
};
Unwritten unwritten();

}  // namespace platform::SecretWrites
