#pragma once

#include <QString>

#include <optional>

namespace platform::SecretStore {

// Generic-password items in the desktop's secret service (libsecret), keyed by
// the attributes "service" and "account". Every failure is silent: with no
// secret service, load finds nothing and save and remove do nothing. Save
// and remove return at once and run on the writer thread (WriteBehind.h), in
// order; load runs there too, after them, so it sees every earlier write.
std::optional<QString> load(const QString& service, const QString& account);
void save(const QString& service, const QString& account, const QString& secret);
void remove(const QString& service, const QString& account);

}  // namespace platform::SecretStore
