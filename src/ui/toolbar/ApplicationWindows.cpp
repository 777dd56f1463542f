#include "ui/toolbar/ApplicationWindows.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace toolbar::ApplicationWindows {

namespace {

bool isMainWindowType(Qt::WindowType type) {
  return type != Qt::Tool && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen &&
         type != Qt::Desktop;
}

}  // namespace

QWidget* first() {
  // QGuiApplication keeps its windows in the order they were made; the widget
  // list has no order of its own.
  const QWidgetList widgets = QApplication::topLevelWidgets();
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    for (QWidget* widget : widgets) {
      if (widget->windowHandle() == window && isMainWindowType(widget->windowType())) return widget;
    }
  }
  return nullptr;
}

void activateApplication() {
  QWidget* window = first();
  if (window != nullptr && window->isVisible()) window->activateWindow();
}

void bringForward(QWidget* window) {
  if (window == nullptr) return;
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace toolbar::ApplicationWindows
