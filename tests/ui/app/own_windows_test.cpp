/*
 * Each test first sets the predicate behind isOwnWindow, an empty one or the interface's, so
 * neither depends on which ran before.
 */
#include "session/display/ApplicationWindowTest.h"
#include "ui/app/OwnWindows.h"

#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

TEST(OwnWindowsTest, WithoutARegisteredTestNoWindowIsOurs) {
  // An empty function clears any earlier registration; the lookup must then answer false.
  ApplicationWindowTest::registerTest({});
  EXPECT_FALSE(ApplicationWindowTest::isOwnWindow(42));
}

TEST(OwnWindowsTest, RecognisesShownTopLevelWindowsOnly) {
  ui::registerOwnWindowTest();
  QWidget window;
  window.resize(400, 300);
  window.show();
  // show() creates the native window, whose id is needed below.
  ASSERT_NE(window.windowHandle(), nullptr);
  const quintptr id = window.windowHandle()->winId();
  EXPECT_TRUE(ApplicationWindowTest::isOwnWindow(id));
  EXPECT_FALSE(ApplicationWindowTest::isOwnWindow(id + 1000));

  QWidget neverShown;  // no native window yet: never matches, and none is made
  EXPECT_FALSE(ApplicationWindowTest::isOwnWindow(0));
  EXPECT_EQ(neverShown.windowHandle(), nullptr);
}

}  // namespace
