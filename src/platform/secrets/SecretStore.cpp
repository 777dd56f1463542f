// libsecret comes first (LibSecret.h).
#include "platform/secrets/LibSecret.h"

#include "platform/secrets/SecretStore.h"

#include "platform/secrets/SecretWrites.h"
#include "platform/threading/MainThread.h"
#include "platform/threading/WriteLane.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <atomic>
#include <map>
#include <mutex>

namespace platform::SecretStore {

namespace {

// Without a session bus GLib would try to autolaunch one, which can block or
// pop up; treat that case as "no secret service".
bool sessionBusAvailable() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus"));
}

std::optional<QString> lookupNow(const QString& service, const QString& account) {
  if (!sessionBusAvailable()) return std::nullopt;
  const libsecret::Functions* library = libsecret::functions();
  if (library == nullptr) return std::nullopt;
  const QByteArray serviceUtf8 = service.toUtf8();
  const QByteArray accountUtf8 = account.toUtf8();
  libsecret::ErrorSlot slot(*library);
  gchar* secret = library->lookupSync(libsecret::passwordSchema(), nullptr, &slot.error, "service",
                                      serviceUtf8.constData(), "account", accountUtf8.constData(), nullptr);
  if (secret == nullptr) return std::nullopt;
  const QByteArray bytes(secret);
  library->freeSecret(secret);
  // Bytes that are not valid UTF-8 count as no password.
  const QString text = QString::fromUtf8(bytes);
  if (text.toUtf8() != bytes) return std::nullopt;
  return text;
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

// Shared with the writes, which may still be answered on their own thread
// while the process ends, after this has gone.
const std::shared_ptr<PendingSecrets>& pendingSecrets() {
  static const auto shared = std::make_shared<PendingSecrets>();
  return shared;
}

void write(const QString& service, const QString& account, std::optional<QString> secret) {
  // Nothing to write to: no write is on its way either, so loads still find nothing.
  if (!sessionBusAvailable()) return;
  const std::shared_ptr<PendingSecrets>& shared = pendingSecrets();
  quint64 sequence = 0;
  {
    PendingSecrets& pending = *shared;
    std::lock_guard lock(pending.mutex);
    sequence = ++pending.nextSequence;
    pending.writes[{service, account}] = PendingSecrets::Write{secret, sequence};
  }
  // Outside the lock: a write that this one overtakes is done at once.
  SecretWrites::put(service, account, std::move(secret), [shared, service, account, sequence] {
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
