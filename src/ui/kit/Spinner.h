#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QWidget>

// An indeterminate progress indicator: an open arc turning once a second in a
// square of the given side. It turns only while shown, so a hidden spinner
// costs nothing. Draws in the text colour of its palette unless given a colour.
class Spinner : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(int side, QWidget* parent = nullptr);

  void setColor(const QColor& color);
  bool isSpinning() const { return timer_.isActive(); }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  int side_;
  int angle_ = 0;
  QColor color_;
  QBasicTimer timer_;
};
