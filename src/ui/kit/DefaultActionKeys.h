#pragma once

class QAbstractButton;

namespace ui {

// Ctrl+Return on the main keyboard and Ctrl+Enter on the keypad press
// button while it is enabled and shown.
void setDefaultActionKeys(QAbstractButton* button);

}  // namespace ui
