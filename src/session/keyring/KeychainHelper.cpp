/*
 * Passes each password call on to the secret store under one fixed service name, so callers supply
 * only the account and loads, saves and removals all address the same item.
 */
#include "session/keyring/KeychainHelper.h"

#include "platform/secrets/SecretStore.h"

namespace KeychainHelper {

std::optional<QString> load(const QString& account) {
  return platform::SecretStore::load(kService, account);
}

void loadThen(const QString& account, const QObject* context, std::function<void(std::optional<QString>)> found) {
  platform::SecretStore::loadThen(kService, account, context, std::move(found));
}

void save(const QString& account, const QString& password) {
  platform::SecretStore::save(kService, account, password);
}

void remove(const QString& account) { platform::SecretStore::remove(kService, account); }

}  // namespace KeychainHelper
