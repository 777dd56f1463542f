#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace platform::SecretStore {

// Generic-password items in the desktop's secret service (libsecret), keyed by
// the attributes "service" and "account". With no secret service every call
// is silent: load finds nothing and save and remove do nothing. A write the
// service fails is logged with its error (SecretWrites.h).
//
// Save and remove return at once and go to the service on the secrets'
// writer (SecretWrites.h) in order, each without waiting for the answers to
// the ones before it, so the item ends with the last value given. Until a
// write has gone through, a load answers from it. The quit waits for them a
// limited time (WriteBehind.h).

void save(const QString& service, const QString& account, const QString& secret);
void remove(const QString& service, const QString& account);

// Waits for the service when no write of the item is on its way: never on
// the GUI thread.
std::optional<QString> load(const QString& service, const QString& account);

// For the GUI thread: found gets the item at once when a write of it is on
// its way, otherwise later on the GUI thread, once the service has answered;
// not at all when context has gone by then.
void loadThen(const QString& service, const QString& account, const QObject* context,
              std::function<void(std::optional<QString>)> found);

}  // namespace platform::SecretStore
