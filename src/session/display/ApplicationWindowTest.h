#pragma once

#include <QtGlobal>

#include <functional>

// Whether an X11 window id is one of this application's own top-level windows.
// Only the user interface knows its windows, so it registers the test at
// start-up; without one, no window counts as ours.
namespace ApplicationWindowTest {

using Test = std::function<bool(quintptr)>;

void registerTest(Test test);
bool isOwnWindow(quintptr window);

}  // namespace ApplicationWindowTest
