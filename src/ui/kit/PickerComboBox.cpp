#include "ui/kit/PickerComboBox.h"

#include <QWheelEvent>

namespace ui {

PickerComboBox::PickerComboBox(QWidget* parent) : QComboBox(parent) {
  // Focus by click or Tab, never by the wheel passing over it.
  setFocusPolicy(Qt::StrongFocus);
}

void PickerComboBox::wheelEvent(QWheelEvent* event) {
  if (!hasFocus()) {
    event->ignore();  // on to the scroll area that holds the picker
    return;
  }
  QComboBox::wheelEvent(event);
}

}  // namespace ui
