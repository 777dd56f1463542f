/*
 * Draws a 270-degree arc whose start angle a timer advances; showing starts the timer and hiding
 * stops it, so the angle resumes where it stood.
 */
#include "ui/kit/Spinner.h"

#include <QPainter>
#include <QPen>
#include <QTimerEvent>

#include <algorithm>

namespace {

constexpr int kTickMs = 33;
// A turn takes 360 / 12 = 30 ticks, or 30 * 33 = 990 ms.
constexpr int kDegreesPerTick = 12;  // one turn a second
constexpr int kArcDegrees = 270;

}  // namespace

Spinner::Spinner(int side, QWidget* parent) : QWidget(parent), side_(side) {
  setFixedSize(side, side);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Spinner::setColor(const QColor& color) {
  color_ = color;
  update();
}

QSize Spinner::sizeHint() const { return {side_, side_}; }

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A side of 16 gives a pen of 2; a side of 8 would give 1 and is raised to 1.5.
  const qreal penWidth = std::max(1.5, side_ / 8.0);
  QPen pen(color_.isValid() ? color_ : palette().color(foregroundRole()), penWidth);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // Half the stroke falls outside the circle's line, so without the inset the widget's edge would
  // cut it.
  const qreal inset = penWidth / 2.0 + 0.5;
  const QRectF circle = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  // Qt angles are in sixteenths of a degree, counter-clockwise; turn clockwise.
  painter.drawArc(circle, -angle_ * 16, kArcDegrees * 16);
}

void Spinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  timer_.start(kTickMs, this);
}

void Spinner::hideEvent(QHideEvent* event) {
  timer_.stop();
  QWidget::hideEvent(event);
}

void Spinner::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) {
    QWidget::timerEvent(event);
    return;
  }
  angle_ = (angle_ + kDegreesPerTick) % 360;
  update();
}
