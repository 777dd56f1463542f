#include "ui/toolbar/ScreenSpace.h"

#include <QGuiApplication>
#include <QScreen>

namespace toolbar::ScreenSpace {

namespace {

// The Qt y coordinate of the primary screen's bottom edge: y = 0 in y-up space.
double baseline() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary == nullptr) return 0;
  const QRect geometry = primary->geometry();
  return geometry.y() + geometry.height();
}

}  // namespace

UpRect fromQt(const QRectF& rect) {
  return UpRect{rect.x(), baseline() - (rect.y() + rect.height()), rect.width(), rect.height()};
}

QPointF qtTopLeft(const QPointF& origin, double height) { return {origin.x(), baseline() - (origin.y() + height)}; }

QPointF upOrigin(const QPointF& topLeft, double height) { return {topLeft.x(), baseline() - (topLeft.y() + height)}; }

}  // namespace toolbar::ScreenSpace
