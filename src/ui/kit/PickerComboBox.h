#pragma once

#include <QComboBox>
#include <QStyleOptionComboBox>

namespace ui {

// A pop-up picker that takes the mouse wheel only while it has the keyboard
// focus. Otherwise the wheel goes on to the page around it, so scrolling a
// screen past a picker never changes its choice.
//
// A choice too long for the closed picker is shown cut at its end with "…"
// rather than clipped mid-letter; the open list shows every choice whole.
class PickerComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit PickerComboBox(QWidget* parent = nullptr);

  // The current choice's text as the closed picker draws it.
  QString displayedText() const;

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // The label as drawn: the current text, or the placeholder while nothing is
  // chosen, elided to the room the style gives it.
  QStyleOptionComboBox labelOption() const;
};

}  // namespace ui
