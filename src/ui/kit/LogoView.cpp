/*
 * Shows the logo as a label whose stored pixmap follows the widget's own screen, while painting
 * picks a picture to match the target's density.
 */
#include "ui/kit/LogoView.h"

#include "ui/kit/Logo.h"
#include "ui/kit/RenderChange.h"

#include <QEvent>
#include <QPainter>

namespace ui {

LogoView::LogoView(int side, qreal cornerRadius, QWidget* parent)
    : QLabel(parent), side_(side), cornerRadius_(cornerRadius) {
  setFixedSize(side, side);
  setPixmap(logoPixmap(side_, cornerRadius_, devicePixelRatioF()));
}

bool LogoView::event(QEvent* event) {
  const bool handled = QLabel::event(event);
  const bool mayHaveNewDensity = event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show;
  // The logo depends on no palette or style, so only a differing density calls for a new picture.
  if (mayHaveNewDensity && !qFuzzyCompare(pixmap().devicePixelRatio(), devicePixelRatioF())) {
    setPixmap(logoPixmap(side_, cornerRadius_, devicePixelRatioF()));
  }
  return handled;
}

void LogoView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const qreal ratio = paintDensity(painter, devicePixelRatioF());
  // Rendering into an image of another scale gets its own picture and leaves pixmap() alone.
  const QPixmap logo = qFuzzyCompare(ratio, pixmap().devicePixelRatio()) ? pixmap()
                                                                          : logoPixmap(side_, cornerRadius_, ratio);
  painter.drawPixmap(QRect(0, 0, side_, side_), logo);
}

}  // namespace ui
