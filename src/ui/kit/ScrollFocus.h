#pragma once

class QScrollArea;

namespace ui {

// Scrolls area so that a control inside it that takes the keyboard focus is
// in view, also when the focus comes from outside the area (Tab from the
// bottom bar, Shift+Tab from the header). The area itself takes no focus:
// it is no Tab stop of its own.
void keepFocusInView(QScrollArea* area);

}  // namespace ui
