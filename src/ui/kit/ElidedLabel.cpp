/*
 * Measures and cuts the text afresh at each paint, so a resize needs no extra work, while text()
 * keeps the full string.
 */
#include "ui/kit/ElidedLabel.h"

#include <QPainter>

namespace ui {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  // Ignored makes the layout disregard the width hint.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// Hides QLabel's non-virtual setText; a call through a QLabel pointer would leave the tooltip
// unchanged.
void ElidedLabel::setText(const QString& text) {
  QLabel::setText(text);
  setToolTip(text);
}

QString ElidedLabel::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

}  // namespace ui
