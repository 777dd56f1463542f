/*
 * Forwards to the platform's secret store with a fixed service name, so items are told apart by
 * the account alone.
 */
#include "session/KeychainHelper.h"

#include "platform/SecretStore.h"

namespace KeychainHelper {

std::optional<QString> load(const QString& account) {
  return platform::SecretStore::load(kService, account);
}

void save(const QString& account, const QString& password) {
  platform::SecretStore::save(kService, account, password);
}

void remove(const QString& account) { platform::SecretStore::remove(kService, account); }

}  // namespace KeychainHelper
