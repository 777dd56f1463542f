#include "ui/kit/DefaultActionKeys.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QShortcut>

namespace ui {

void setDefaultActionKeys(QAbstractButton* button) {
  button->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
  // A button holds one shortcut; the keypad's Enter is a key of its own.
  auto* keypad = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), button);  // owned by button
  keypad->setObjectName(QStringLiteral("keypadDefaultAction"));
  QObject::connect(keypad, &QShortcut::activated, button, [button] {
    if (button->isEnabled() && button->isVisible()) button->animateClick();
  });
}

}  // namespace ui
