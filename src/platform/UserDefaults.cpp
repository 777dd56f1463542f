/*
 * Keeps the user's settings as key-value pairs in a QSettings store. Each operation takes one
 * shared mutex, opens a short-lived settings object, makes a single access and drops the object
 * before the lock is released. A folder set for tests sends later calls to an ini file there.
 */
#include "platform/UserDefaults.h"

#include <QSettings>

#include <mutex>

namespace platform::UserDefaults {

namespace {

std::mutex& settingsMutex() {
  static std::mutex mutex;
  return mutex;
}

QString& testFolder() {
  static QString folder;
  return folder;
}

// One settings object per call keeps threads apart; Qt shares the underlying
// file cache between them, so a write is visible to the next reader at once.
std::unique_ptr<QSettings> openSettings() {
  // Callers must already hold settingsMutex(), which guards the folder; it is not recursive, so it
  // cannot be taken again here.
  if (!testFolder().isEmpty()) {
    return std::make_unique<QSettings>(testFolder() + QStringLiteral("/osku.ini"),
                                       QSettings::IniFormat);
  }
  return std::make_unique<QSettings>(QStringLiteral("brevandt"), QStringLiteral("osku"));
}

}  // namespace

bool boolValue(const QString& key) {
  std::lock_guard lock(settingsMutex());
  // Values read from an ini file are text: toBool() makes "false" and "0" false, and "true" true.
  return openSettings()->value(key, false).toBool();
}

std::optional<QString> stringValue(const QString& key) {
  std::lock_guard lock(settingsMutex());
  const QVariant value = openSettings()->value(key);
  // An invalid variant means the key is absent.
  if (!value.isValid()) return std::nullopt;
  return value.toString();
}

void setBool(const QString& key, bool value) {
  std::lock_guard lock(settingsMutex());
  openSettings()->setValue(key, value);
}

void setString(const QString& key, const QString& value) {
  std::lock_guard lock(settingsMutex());
  openSettings()->setValue(key, value);
}

void remove(const QString& key) {
  std::lock_guard lock(settingsMutex());
  // QSettings removes child keys too: removing "a" also removes "a/b".
  openSettings()->remove(key);
}

bool contains(const QString& key) {
  std::lock_guard lock(settingsMutex());
  return openSettings()->contains(key);
}

void useFolderForTests(const QString& folder) {
  std::lock_guard lock(settingsMutex());
  testFolder() = folder;
}

}  // namespace platform::UserDefaults
