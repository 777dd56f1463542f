#include "ui/app/OwnWindows.h"

#include "session/display/ApplicationWindowTest.h"

#include <QGuiApplication>
#include <QWindow>

namespace ui {

void registerOwnWindowTest() {
  ApplicationWindowTest::registerTest([](quintptr id) {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      // Only windows that already have a native window can match; asking
      // others for their id would create one.
      if (window->handle() != nullptr && window->winId() == id) return true;
    }
    return false;
  });
}

}  // namespace ui
