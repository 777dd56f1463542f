/*
 * Draws a small round close button by hand: backdrop, then a shade for hover or press, then the
 * symbol. Entering and leaving flip a hover flag and ask for a repaint, which reads it. The circle
 * from controlShape() is used both for painting and for the panel's window mask, so the two stay
 * alike.
 */
#include "ui/toolbar/PanelCloseButton.h"

#include "ui/kit/Style.h"
#include "ui/kit/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSide = 16;
constexpr int kSymbolSide = 10;

}  // namespace

PanelCloseButton::PanelCloseButton(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("Close"));
  setToolTip(QStringLiteral("Close"));
  setFocusPolicy(Qt::NoFocus);  // the toolbar never takes the keyboard from the session
  setCursor(Qt::ArrowCursor);
  setIcon(ui::symbolIcon(QStringLiteral("xmark"), QPalette::WindowText));
  setIconSize(QSize(kSymbolSide, kSymbolSide));
  setFixedSize(kSide, kSide);
}

QSize PanelCloseButton::sizeHint() const { return {kSide, kSide}; }

QPainterPath PanelCloseButton::controlShape() const {
  QPainterPath shape;
  shape.addEllipse(QRectF(rect()));
  return shape;
}

void PanelCloseButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The same translucent backdrop as the bar, so it reads on any desktop.
  QColor backdrop = palette().color(QPalette::Window);
  backdrop.setAlphaF(0.85f);
  const QPainterPath shape = controlShape();
  painter.fillPath(shape, backdrop);
  // A press takes precedence over hovering: 0.25 while down, otherwise 0.15.
  if (isHovered_ || isDown()) {
    QColor shade = ui::Style::primary(this);
    shade.setAlphaF(isDown() ? 0.25f : 0.15f);
    painter.fillPath(shape, shade);
  }
  // Centres the symbol: (16 - 10) / 2 leaves 3 pixels on each side.
  const QRect symbol((width() - kSymbolSide) / 2, (height() - kSymbolSide) / 2, kSymbolSide, kSymbolSide);
  icon().paint(&painter, symbol);
}

void PanelCloseButton::enterEvent(QEnterEvent* event) {
  isHovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void PanelCloseButton::leaveEvent(QEvent* event) {
  isHovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}
