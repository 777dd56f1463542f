#pragma once

#include <QLabel>

namespace ui {

// The application's logo in a square of side device-independent pixels with
// rounded corners, drawn for the density of whatever it is painted on;
// pixmap() holds the picture for the widget's own screen.
class LogoView : public QLabel {
  Q_OBJECT
 public:
  LogoView(int side, qreal cornerRadius, QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int side_;
  qreal cornerRadius_;
};

}  // namespace ui
