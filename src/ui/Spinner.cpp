/*
 * Draws a ring of fading spokes and turns it with a timer that runs only between show and hide.
 * Each tick advances one step and requests a repaint, which derives the spokes' opacity from that
 * step.
 */
#include "ui/Spinner.h"

#include "ui/Style.h"

#include <QPainter>

#include <cmath>

namespace ui {

namespace {

constexpr int kNaturalSide = 32;
// Integer division gives 83 ms, so twelve steps take 996 ms.
constexpr int kStepMs = 1000 / 12;  // one turn a second

}  // namespace

Spinner::Spinner(qreal scale, QWidget* parent) : QWidget(parent), scale_(scale) {
  setObjectName(QStringLiteral("spinner"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TranslucentBackground);
  timer_.setInterval(kStepMs);
  connect(&timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % kSpokes;
    update();
  });
}

QSize Spinner::sizeHint() const {
  const int side = static_cast<int>(std::lround(kNaturalSide * scale_));
  return {side, side};
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal side = std::min(width(), height());
  painter.translate(width() / 2.0, height() / 2.0);
  // From here on, coordinates are those of a 32-unit square centred on the origin, whatever the
  // widget's size.
  painter.scale(side / kNaturalSide, side / kNaturalSide);
  QColor colour = Style::gray();
  QPen pen(colour, 2.6, Qt::SolidLine, Qt::RoundCap);
  for (int spoke = 0; spoke < kSpokes; ++spoke) {
    // The spoke at the current step is darkest; the ones behind it fade.
    const int age = (step_ - spoke + kSpokes) % kSpokes;
    // At step 2, spoke 5 has age (2 - 5 + 12) % 12 = 9 and alpha of about 0.39; the oldest, age
    // 11, gets 0.25.
    colour.setAlphaF(1.0 - 0.75 * age / (kSpokes - 1));
    pen.setColor(colour);
    painter.setPen(pen);
    painter.save();
    painter.rotate(spoke * 360.0 / kSpokes);
    painter.drawLine(QPointF(0, -7.5), QPointF(0, -13.5));
    painter.restore();
  }
}

void Spinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  timer_.start();
}

void Spinner::hideEvent(QHideEvent* event) {
  timer_.stop();
  QWidget::hideEvent(event);
}

}  // namespace ui
