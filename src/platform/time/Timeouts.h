#pragma once

#include <QString>

#include <chrono>

namespace platform::Timeouts {

// The one test-only seam for long waits. Product code asks for a wait by name
// with its documented value; a test may shorten it by name.
//   platform::Timeouts::value("mysql.io", std::chrono::seconds(15))
std::chrono::milliseconds value(const char* name, std::chrono::milliseconds documented);

void overrideForTests(const char* name, std::chrono::milliseconds shortened);
void clearOverridesForTests();

}  // namespace platform::Timeouts
