// libsecret comes first: its GLib headers use the word "signals", which Qt defines as a macro.
#include <libsecret/secret.h>

#include "platform/SecretStore.h"

#include "platform/MainThread.h"
#include "platform/WriteBehind.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <dlfcn.h>

#include <atomic>
#include <map>
#include <mutex>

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

// libsecret is opened on first use instead of being linked: it brings GIO
// and its companions, which the main window's first frame has no need of.
struct LibSecret {
  using Lookup = gchar* (*)(const SecretSchema*, GCancellable*, GError**, ...);
  using Store = gboolean (*)(const SecretSchema*, const gchar*, const gchar*, const gchar*, GCancellable*, GError**,
                             ...);
  using Clear = gboolean (*)(const SecretSchema*, GCancellable*, GError**, ...);
  using FreeSecret = void (*)(gchar*);
  using FreeError = void (*)(GError*);

  Lookup lookup = nullptr;
  Store store = nullptr;
  Clear clear = nullptr;
  FreeSecret freeSecret = nullptr;
  FreeError freeError = nullptr;
};

template <typename Function>
Function symbol(void* library, const char* name) {
  return reinterpret_cast<Function>(dlsym(library, name));
}

// The library's functions, or nullptr when it cannot be opened. It stays
// loaded for the life of the process, as its bus connection does.
const LibSecret* libSecret() {
  static const std::optional<LibSecret> loaded = []() -> std::optional<LibSecret> {
    void* library = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    LibSecret functions;
    functions.lookup = symbol<LibSecret::Lookup>(library, "secret_password_lookup_sync");
    functions.store = symbol<LibSecret::Store>(library, "secret_password_store_sync");
    functions.clear = symbol<LibSecret::Clear>(library, "secret_password_clear_sync");
    functions.freeSecret = symbol<LibSecret::FreeSecret>(library, "secret_password_free");
    functions.freeError = symbol<LibSecret::FreeError>(library, "g_error_free");
    if (!functions.lookup || !functions.store || !functions.clear || !functions.freeSecret || !functions.freeError) {
      return std::nullopt;
    }
    return functions;
  }();
  return loaded ? &*loaded : nullptr;
}

struct ErrorSlot {
  explicit ErrorSlot(const LibSecret& library) : library_(library) {}
  ~ErrorSlot() {
    if (error != nullptr) library_.freeError(error);
  }
  GError* error = nullptr;

 private:
  const LibSecret& library_;
};

std::optional<QString> lookupNow(const QString& service, const QString& account) {
  if (!sessionBusAvailable()) return std::nullopt;
  const LibSecret* library = libSecret();
  if (library == nullptr) return std::nullopt;
  const QByteArray serviceUtf8 = service.toUtf8();
  const QByteArray accountUtf8 = account.toUtf8();
  ErrorSlot slot(*library);
  gchar* secret = library->lookup(passwordSchema(), nullptr, &slot.error, "service",
                                              serviceUtf8.constData(), "account",
                                              accountUtf8.constData(), nullptr);
  if (secret == nullptr) return std::nullopt;
  const QByteArray bytes(secret);
  library->freeSecret(secret);
  // Bytes that are not valid UTF-8 count as no password.
  const QString text = QString::fromUtf8(bytes);
  if (text.toUtf8() != bytes) return std::nullopt;
  return text;
}

void storeNow(const QString& service, const QString& account, const QString& secret) {
  if (!sessionBusAvailable()) return;
  const LibSecret* library = libSecret();
  if (library == nullptr) return;
  const QByteArray serviceUtf8 = service.toUtf8();
  const QByteArray accountUtf8 = account.toUtf8();
  const QByteArray secretUtf8 = secret.toUtf8();
  const QByteArray label = QByteArrayLiteral("Osku password (") + accountUtf8 + ')';
  ErrorSlot slot(*library);
  // Storing replaces any item with the same attributes.
  library->store(passwordSchema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                             secretUtf8.constData(), nullptr, &slot.error, "service",
                             serviceUtf8.constData(), "account", accountUtf8.constData(), nullptr);
}

void clearNow(const QString& service, const QString& account) {
  if (!sessionBusAvailable()) return;
  const LibSecret* library = libSecret();
  if (library == nullptr) return;
  const QByteArray serviceUtf8 = service.toUtf8();
  const QByteArray accountUtf8 = account.toUtf8();
  ErrorSlot slot(*library);
  library->clear(passwordSchema(), nullptr, &slot.error, "service",
                             serviceUtf8.constData(), "account", accountUtf8.constData(), nullptr);
}

// Saves and removals on their way to the service, by item. Until one has
// gone through, a load answers from it without asking the service.
struct PendingSecrets {
  struct Write {
    std::optional<QString> secret;  // nothing: a removal
    quint64 sequence = 0;
  };
  std::mutex mutex;
  std::map<std::pair<QString, QString>, Write> writes;
  quint64 nextSequence = 0;
};

// Shared with the writes, which may still run on their own thread while the
// process ends (a service that never answered), after this has gone.
const std::shared_ptr<PendingSecrets>& pendingSecrets() {
  static const auto shared = std::make_shared<PendingSecrets>();
  return shared;
}

void write(const QString& service, const QString& account, std::optional<QString> secret) {
  // Nothing to write to: no write is on its way either, so loads still find nothing.
  if (!sessionBusAvailable()) return;
  const std::shared_ptr<PendingSecrets>& shared = pendingSecrets();
  PendingSecrets& pending = *shared;
  std::lock_guard lock(pending.mutex);
  const quint64 sequence = ++pending.nextSequence;
  pending.writes[{service, account}] = PendingSecrets::Write{secret, sequence};
  // The name is what the quit logs of a write that did not go through: never the secret.
  const QString name = account + QStringLiteral(" (") + service + u')';
  WriteBehind::secrets().put(name, [shared, service, account, secret = std::move(secret), sequence] {
    if (secret) {
      storeNow(service, account, *secret);
    } else {
      clearNow(service, account);
    }
    PendingSecrets& pending = *shared;
    std::lock_guard lock(pending.mutex);
    const auto waiting = pending.writes.find({service, account});
    if (waiting != pending.writes.end() && waiting->second.sequence == sequence) pending.writes.erase(waiting);
  });
}

std::optional<std::optional<QString>> pendingWrite(const QString& service, const QString& account) {
  PendingSecrets& pending = *pendingSecrets();
  std::lock_guard lock(pending.mutex);
  const auto waiting = pending.writes.find({service, account});
  if (waiting == pending.writes.end()) return std::nullopt;
  return waiting->second.secret;
}

// Lookups for the GUI thread wait on a thread of their own: a service that
// does not answer holds up neither the window nor the writes.
WriteLane& lookups() {
  static WriteLane lane;
  return lane;
}

}  // namespace

std::optional<QString> load(const QString& service, const QString& account) {
  if (const auto written = pendingWrite(service, account)) return *written;
  return lookupNow(service, account);
}

void loadThen(const QString& service, const QString& account, const QObject* context,
              std::function<void(std::optional<QString>)> found) {
  if (const auto written = pendingWrite(service, account)) {
    found(*written);
    return;
  }
  // Answered on the GUI thread unless context has gone by then.
  static std::atomic<quint64> nextLookup{0};
  const QString name = QString::number(++nextLookup);
  lookups().put(name, [service, account, context = QPointer<const QObject>(context), found = std::move(found)]() mutable {
    std::optional<QString> secret = load(service, account);
    runOnMainThread([context = std::move(context), found = std::move(found), secret = std::move(secret)] {
      if (!context.isNull()) found(secret);
    });
  });
}

void save(const QString& service, const QString& account, const QString& secret) { write(service, account, secret); }

void remove(const QString& service, const QString& account) { write(service, account, std::nullopt); }

}  // namespace platform::SecretStore
