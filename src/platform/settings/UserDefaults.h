#pragma once

#include <QString>

#include <optional>

namespace platform::UserDefaults {

// The application's settings (organisation "brevandt", application "osku").
// No defaults are registered: a key never written reads as false or absent.
// Safe to call from any thread; a write is seen by the next read on any
// thread at once, and reaches the file on the settings writer (WriteBehind.h); a write that
// a later one of the same key overtakes before it ran is never made.
bool boolValue(const QString& key);
std::optional<QString> stringValue(const QString& key);
void setBool(const QString& key, bool value);
void setString(const QString& key, const QString& value);
void remove(const QString& key);
bool contains(const QString& key);

// Points the settings at a file inside folder (tests only); empty restores the default.
void useFolderForTests(const QString& folder);

}  // namespace platform::UserDefaults
