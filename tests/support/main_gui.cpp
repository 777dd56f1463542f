#include "support/OwnDisplay.h"
#include "support/TestEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
  testsupport::prepareProcessEnvironment();
  testsupport::startRequestedDisplay();
  // Widgets draw off screen unless a test brings its own X server.
  if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
