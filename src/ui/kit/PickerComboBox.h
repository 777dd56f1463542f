#pragma once

#include <QComboBox>

namespace ui {

// A pop-up picker that takes the mouse wheel only while it has the keyboard
// focus. Otherwise the wheel goes on to the page around it, so scrolling a
// screen past a picker never changes its choice.
class PickerComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit PickerComboBox(QWidget* parent = nullptr);

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

}  // namespace ui
