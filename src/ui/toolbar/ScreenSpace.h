#pragma once

#include <QPointF>
#include <QRectF>

// The toolbar's placement rules are stated in a y-up screen space: a frame's
// origin is its lower-left corner and y grows upwards from the bottom edge of
// the primary screen. Qt places windows by their top-left corner with y
// growing downwards. Every conversion between the two happens here.
namespace toolbar::ScreenSpace {

// A rectangle in y-up space: (x, y) is its lower-left corner.
struct UpRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double midX() const { return x + width / 2; }
  double maxY() const { return y + height; }
};

UpRect fromQt(const QRectF& rect);
// The Qt top-left corner of a frame of the given height whose y-up origin is origin.
QPointF qtTopLeft(const QPointF& origin, double height);
// The y-up origin of a frame of the given height whose Qt top-left corner is topLeft.
QPointF upOrigin(const QPointF& topLeft, double height);

}  // namespace toolbar::ScreenSpace
