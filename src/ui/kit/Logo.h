#pragma once

#include <QPixmap>

namespace ui {

// The "Logo" image of the resources scaled to fit a square of side
// device-independent pixels, keeping its aspect ratio, centred and clipped to
// a rounded rectangle of cornerRadius; transparent when there is no logo.
QPixmap logoPixmap(int side, qreal cornerRadius, qreal devicePixelRatio);

}  // namespace ui
