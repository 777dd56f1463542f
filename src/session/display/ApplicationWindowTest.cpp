/*
 * Keeps one process-wide window test, replaced by each registration, and answers false while none
 * is set.
 */
#include "session/display/ApplicationWindowTest.h"

namespace ApplicationWindowTest {

namespace {
Test& registered() {
  static Test test;
  return test;
}
}  // namespace

void registerTest(Test test) { registered() = std::move(test); }

bool isOwnWindow(quintptr window) { return registered() && registered()(window); }

}  // namespace ApplicationWindowTest
