#pragma once

#include "ui/app/ContentView.h"

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

// A case that drives the real main window through a session: a deployment
// with no directory hosts (nothing leaves the machine), the window, and a
// tear-down that ends any session and its toolbar.
class MainWindowSession : public ::testing::Test {
 protected:
  static void useLoopbackDeployment();
  void TearDown() override;

  template <typename T>
  T* control(const char* name) const {
    return window->findChild<T*>(QLatin1String(name));
  }

  std::unique_ptr<ContentView> window;
};

}  // namespace testsupport
