/*
 * Draws a link's text cut to the current width and emits activated() for a click or key press;
 * opening anything is left to whoever connects to it. Size hints, eliding and painting all reserve
 * the same padding, so the focus frame fits around the text without moving it.
 */
#include "ui/kit/LinkLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace ui {

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setText(text);
  setToolTip(text);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
}

QString LinkLabel::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, width() - 2 * kFramePadding));
}

QSize LinkLabel::sizeHint() const {
  // The spare pixel keeps a text at its preferred size from being cut: an advance of 120 asks for
  // 125 and leaves 121 after the padding.
  return {fontMetrics().horizontalAdvance(text()) + 2 * kFramePadding + 1, fontMetrics().height() + 2 * kFramePadding};
}

// A width of 0 lets the layout shrink the link, which then elides.
QSize LinkLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void LinkLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Link));
  const QRect textRect = rect().adjusted(kFramePadding, kFramePadding, -kFramePadding, -kFramePadding);
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
  if (hasFocus()) {
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    // The frame hugs the drawn text instead of spanning the whole label.
    const int textWidth = std::min(textRect.width(), fontMetrics().horizontalAdvance(shownText()) + 1);
    frame.rect = QRect(0, 0, textWidth + 2 * kFramePadding, height());
    frame.backgroundColor = palette().color(QPalette::Window);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
  }
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // Dragging off the label before letting go cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit activated();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // The keypad's Enter arrives with KeypadModifier set. Other combinations, such as
      // Ctrl+Return, go on to QLabel.
      if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        emit activated();
        return;
      }
      break;
    default: break;
  }
  QLabel::keyPressEvent(event);
}

}  // namespace ui
