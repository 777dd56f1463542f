/*
 * Shows a symbol as a label, keeping a stored pixmap for its own screen but rendering again at
 * each paint for the actual target; Style's pixmap cache keeps that cheap.
 */
#include "ui/kit/SymbolView.h"

#include "ui/kit/RenderChange.h"
#include "ui/kit/Style.h"

#include <QPainter>

namespace ui {

SymbolView::SymbolView(const QString& systemSymbol, int side, SymbolTint tint, QWidget* parent)
    : QLabel(parent), symbol_(systemSymbol), side_(side), tint_(tint) {
  setFixedSize(side, side);
  refresh();
}

QPixmap SymbolView::render(qreal devicePixelRatio) const {
  return Style::symbolPixmap(symbol_, side_, tint_.resolve(palette()), devicePixelRatio);
}

void SymbolView::refresh() {
  setPixmap(render(devicePixelRatioF()));
  update();
}

bool SymbolView::event(QEvent* event) {
  // The label handles the event first, so refresh() works from the state it leaves.
  const bool handled = QLabel::event(event);
  if (changesRendering(event)) refresh();
  return handled;
}

void SymbolView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The tint is resolved here too, from the widget's own palette.
  const QPixmap shape = render(paintDensity(painter, devicePixelRatioF()));
  if (!shape.isNull()) painter.drawPixmap(QRect(0, 0, side_, side_), shape);
}

}  // namespace ui
