#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

namespace testsupport {

// The text fields in a picture of a window: white boxes one line high, from
// the top.
QList<QRect> textFields(const QImage& window);

// Where a user clicks into a field: near its right end, clear of any text.
QPoint clickPointOf(const QRect& field);

}  // namespace testsupport
