/*
 * Looks a wait up by name in one process-wide table of overrides, and falls back on the caller's
 * own value when the table has no entry for it.
 */
#include "platform/time/Timeouts.h"

#include <map>
#include <mutex>
#include <string>

namespace platform::Timeouts {

namespace {

std::mutex& overridesMutex() {
  static std::mutex mutex;
  return mutex;
}

// The map has no locking of its own: callers hold overridesMutex() for as long as they use the
// reference.
std::map<std::string, std::chrono::milliseconds>& overrides() {
  static std::map<std::string, std::chrono::milliseconds> values;
  return values;
}

}  // namespace

std::chrono::milliseconds value(const char* name, std::chrono::milliseconds documented) {
  std::lock_guard lock(overridesMutex());
  const auto found = overrides().find(name);
  return found == overrides().end() ? documented : found->second;
}

void overrideForTests(const char* name, std::chrono::milliseconds shortened) {
  std::lock_guard lock(overridesMutex());
  overrides()[name] = shortened;
}

void clearOverridesForTests() {
  std::lock_guard lock(overridesMutex());
  overrides().clear();
}

}  // namespace platform::Timeouts
