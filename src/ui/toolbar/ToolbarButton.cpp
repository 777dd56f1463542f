/*
 * Paints a flat caption button itself, without calling the base class's paint. Enter and leave
 * events set a hover flag and request a repaint, and the paint reads that flag to decide on the
 * backdrop.
 */
#include "ui/toolbar/ToolbarButton.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kHorizontalInset = 12;
constexpr int kVerticalInset = 6;
constexpr qreal kCornerRadius = 6;

}  // namespace

ToolbarButton::ToolbarButton(const QString& title, bool isDestructive, std::function<void()> action, QWidget* parent)
    : QPushButton(title, parent), isDestructive_(isDestructive) {
  setFlat(true);
  setFocusPolicy(Qt::NoFocus);  // the toolbar never takes the keyboard from the session
  setCursor(Qt::ArrowCursor);
  QFont captionFont = font();
  // Set before any measuring: sizeHint() and the paint both read this font back through font().
  captionFont.setPixelSize(13);
  captionFont.setWeight(QFont::Medium);
  setFont(captionFont);
  // The action must not be empty, because calling an empty std::function throws.
  connect(this, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
}

void ToolbarButton::enterEvent(QEnterEvent* event) {
  isHovered_ = true;
  update();
  QPushButton::enterEvent(event);
}

void ToolbarButton::leaveEvent(QEvent* event) {
  isHovered_ = false;
  update();
  QPushButton::leaveEvent(event);
}

QSize ToolbarButton::sizeHint() const {
  const QFontMetrics metrics(font());
  // The insets count on both sides: a caption 40 wide and 16 high asks for 64 by 28.
  return {metrics.horizontalAdvance(text()) + 2 * kHorizontalInset, metrics.height() + 2 * kVerticalInset};
}

void ToolbarButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor primary = palette().color(QPalette::WindowText);
  if (isHovered_) {
    QColor backdrop = primary;
    backdrop.setAlphaF(0.1f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, backdrop);
  }
  painter.setPen(isDestructive_ ? QColor(Qt::red) : primary);
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter, text());
}
