#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The remembered password: one generic-password item per account under the
// service "com.brevandt.osku.rdp". Without a secret service every call is
// silent; a write the service fails is logged (SecretStore.h).
namespace KeychainHelper {

inline const QString kService = QStringLiteral("com.brevandt.osku.rdp");

// Waits for the secret service: never on the GUI thread.
std::optional<QString> load(const QString& account);
// Without waiting: at once from a save on its way, otherwise on the GUI
// thread once the service answered, while context lives (SecretStore.h).
void loadThen(const QString& account, const QObject* context, std::function<void(std::optional<QString>)> found);
void save(const QString& account, const QString& password);
void remove(const QString& account);  // "delete" is a C++ keyword

}  // namespace KeychainHelper
