#pragma once

#include <QString>

#include <optional>

// The remembered password: one generic-password item per account under the
// service "com.brevandt.osku.rdp". Every failure is silent.
namespace KeychainHelper {

inline const QString kService = QStringLiteral("com.brevandt.osku.rdp");

std::optional<QString> load(const QString& account);
void save(const QString& account, const QString& password);
void remove(const QString& account);  // "delete" is a C++ keyword

}  // namespace KeychainHelper
