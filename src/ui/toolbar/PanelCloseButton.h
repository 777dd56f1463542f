#pragma once

#include <QAbstractButton>
#include <QPainterPath>

// The toolbar panel's own close control, drawn by the panel because it has
// no window frame: a small round button in the bar's translucent backdrop
// with the "xmark" symbol, darker while the pointer is over it.
class PanelCloseButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit PanelCloseButton(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  // The round control it paints, in its own coordinates.
  QPainterPath controlShape() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool isHovered_ = false;
};
