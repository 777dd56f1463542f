#include "platform/settings/UserDefaults.h"

#include "platform/threading/WriteBehind.h"

#include <QSettings>

#include <map>
#include <mutex>

namespace platform::UserDefaults {

namespace {

// Writes reach the file on the writer thread. Until one has, it waits here,
// so that a read on any thread sees it at once. Keyed by settings file (its
// test folder, empty for the default) and key; an absent value is a removal.
struct PendingWrite {
  std::optional<QVariant> value;
  quint64 sequence = 0;
};

struct Settings {
  std::mutex mutex;
  QString testFolder;
  std::map<std::pair<QString, QString>, PendingWrite> pending;
  quint64 nextSequence = 0;
};

Settings& settings() {
  static Settings shared;
  return shared;
}

// One settings object per call keeps threads apart; Qt shares the underlying
// file cache between them.
std::unique_ptr<QSettings> openSettings(const QString& testFolder) {
  if (!testFolder.isEmpty()) {
    return std::make_unique<QSettings>(testFolder + QStringLiteral("/osku.ini"), QSettings::IniFormat);
  }
  return std::make_unique<QSettings>(QStringLiteral("brevandt"), QStringLiteral("osku"));
}

// The value of key as the next read must see it: pending or on file.
std::optional<QVariant> currentValue(const QString& key) {
  Settings& shared = settings();
  std::lock_guard lock(shared.mutex);
  const auto waiting = shared.pending.find({shared.testFolder, key});
  if (waiting != shared.pending.end()) return waiting->second.value;
  QVariant stored = openSettings(shared.testFolder)->value(key);
  if (!stored.isValid()) return std::nullopt;
  return stored;
}

void write(const QString& key, std::optional<QVariant> value) {
  Settings& shared = settings();
  // The number, the pending value and the place in the writer's line are
  // taken together, so writes of one key from two threads reach the file in
  // the order their numbers say.
  std::lock_guard lock(shared.mutex);
  const QString folder = shared.testFolder;
  const quint64 sequence = ++shared.nextSequence;
  shared.pending[{folder, key}] = PendingWrite{value, sequence};
  WriteBehind::settings().put(folder + QLatin1Char('\n') + key, [folder, key, value = std::move(value), sequence] {
    {
      const auto file = openSettings(folder);
      if (value) {
        file->setValue(key, *value);
      } else {
        file->remove(key);
      }
    }  // written to disk here, without the lock, so reads never wait on the disk
    Settings& shared = settings();
    std::lock_guard lock(shared.mutex);
    const auto waiting = shared.pending.find({folder, key});
    // A later write of the same key is still on its way.
    if (waiting != shared.pending.end() && waiting->second.sequence == sequence) shared.pending.erase(waiting);
  });
}

}  // namespace

bool boolValue(const QString& key) { return currentValue(key).value_or(QVariant(false)).toBool(); }

std::optional<QString> stringValue(const QString& key) {
  const std::optional<QVariant> value = currentValue(key);
  if (!value) return std::nullopt;
  return value->toString();
}

void setBool(const QString& key, bool value) { write(key, QVariant(value)); }

void setString(const QString& key, const QString& value) { write(key, QVariant(value)); }

void remove(const QString& key) { write(key, std::nullopt); }

bool contains(const QString& key) { return currentValue(key).has_value(); }

void useFolderForTests(const QString& folder) {
  // The writes for the old file land before it is left (and perhaps removed).
  WriteBehind::settings().waitUntilWritten();
  Settings& shared = settings();
  std::lock_guard lock(shared.mutex);
  shared.testFolder = folder;
}

}  // namespace platform::UserDefaults
