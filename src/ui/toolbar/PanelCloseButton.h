#pragma once

#include <QAbstractButton>

// The toolbar panel's own close control, drawn by the panel because it has
// no window frame: a small round button in the bar's translucent backdrop
// with the "xmark" symbol, darker while the pointer is over it.
class PanelCloseButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit PanelCloseButton(QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool isHovered_ = false;
};
