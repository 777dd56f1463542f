// libsecret comes first: its GLib headers use the word "signals", which Qt defines as a macro.
#include <libsecret/secret.h>

#include "platform/SecretStore.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

namespace platform::SecretStore {

namespace {

const SecretSchema* passwordSchema() {
  static const SecretSchema schema = {
      "com.brevandt.osku.GenericPassword",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Without a session bus GLib would try to autolaunch one, which can block or
// pop up; treat that case as "no secret service".
bool sessionBusAvailable() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus"));
}

struct ErrorSlot {
  GError* error = nullptr;
  ~ErrorSlot() {
    if (error != nullptr) g_error_free(error);
  }
};

}  // namespace

std::optional<QString> load(const QString& service, const QString& account) {
  if (!sessionBusAvailable()) return std::nullopt;
  const QByteArray serviceUtf8 = service.toUtf8();
  const QByteArray accountUtf8 = account.toUtf8();
  ErrorSlot slot;
  gchar* secret = secret_password_lookup_sync(passwordSchema(), nullptr, &slot.error, "service",
                                              serviceUtf8.constData(), "account",
                                              accountUtf8.constData(), nullptr);
  if (secret == nullptr) return std::nullopt;
  const QByteArray bytes(secret);
  secret_password_free(secret);
  // Bytes that are not valid UTF-8 count as no password.
  const QString text = QString::fromUtf8(bytes);
  if (text.toUtf8() != bytes) return std::nullopt;
  return text;
}

void save(const QString& service, const QString& account, const QString& secret) {
  if (!sessionBusAvailable()) return;
  const QByteArray serviceUtf8 = service.toUtf8();
  const QByteArray accountUtf8 = account.toUtf8();
  const QByteArray secretUtf8 = secret.toUtf8();
  const QByteArray label = QByteArrayLiteral("Osku password (") + accountUtf8 + ')';
  ErrorSlot slot;
  // Storing replaces any item with the same attributes.
  secret_password_store_sync(passwordSchema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                             secretUtf8.constData(), nullptr, &slot.error, "service",
                             serviceUtf8.constData(), "account", accountUtf8.constData(), nullptr);
}

void remove(const QString& service, const QString& account) {
  if (!sessionBusAvailable()) return;
  const QByteArray serviceUtf8 = service.toUtf8();
  const QByteArray accountUtf8 = account.toUtf8();
  ErrorSlot slot;
  secret_password_clear_sync(passwordSchema(), nullptr, &slot.error, "service",
                             serviceUtf8.constData(), "account", accountUtf8.constData(), nullptr);
}

}  // namespace platform::SecretStore
