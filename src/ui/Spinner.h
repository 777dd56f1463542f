#pragma once

#include <QTimer>
#include <QWidget>

namespace ui {

// An indeterminate progress spinner: twelve spokes whose brightness turns
// round. Its natural side is 32 px; scale draws it smaller or larger about its
// centre (0.7 gives the small spinner of rows and footers). It only animates
// while shown.
class Spinner : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(qreal scale = 1.0, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  bool isSpinning() const { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  static constexpr int kSpokes = 12;
  qreal scale_;
  int step_ = 0;
  QTimer timer_;
};

}  // namespace ui
