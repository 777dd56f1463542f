#include "ui/kit/PickerComboBox.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QWheelEvent>

namespace ui {

namespace {

// The style draws the label one pixel in from either side of the edit field,
// and an icon with a 4-pixel gap before the text.
constexpr int kLabelInset = 2;
constexpr int kIconGap = 4;

}  // namespace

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

QString PickerComboBox::displayedText() const { return labelOption().currentText; }

QStyleOptionComboBox PickerComboBox::labelOption() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  if (currentIndex() < 0 && !placeholderText().isEmpty()) {
    option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
    option.currentText = placeholderText();
  }
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  int width = field.width() - kLabelInset;
  if (!option.currentIcon.isNull()) width -= option.iconSize.width() + kIconGap;
  option.currentText = option.fontMetrics.elidedText(option.currentText, Qt::ElideRight, width);
  return option;
}

// QComboBox's own painting, with the label's text elided to the room it has
// (the style would clip it instead).
void PickerComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox frame;
  initStyleOption(&frame);
  painter.drawComplexControl(QStyle::CC_ComboBox, frame);
  painter.drawControl(QStyle::CE_ComboBoxLabel, labelOption());
}

}  // namespace ui
