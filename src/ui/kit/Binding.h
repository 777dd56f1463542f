#pragma once

#include "platform/observing/Published.h"

#include <QObject>
#include <QSignalBlocker>
#include <QString>

#include <functional>
#include <utility>

class QAbstractButton;
class QComboBox;
class QLineEdit;

// Joins observable values to widgets. A binding lives as long as its widget.
// The value reaches the widget with the widget's signals blocked, so a change
// of the value never echoes back as a write; the widget's user edits are
// written into the value at once (every keystroke, every click).
namespace ui {

// Keeps a subscription until owner is destroyed.
void keepWhileAlive(QObject* owner, platform::Subscription subscription);

// Calls apply(newValue) now and at every change of value while owner lives,
// with owner's signals blocked. During the call value.get() is still the old
// value: use the argument.
template <typename T, typename Apply>
void observe(QObject* owner, platform::Published<T>& value, Apply apply) {
  keepWhileAlive(owner, value.subscribe([owner, apply = std::move(apply)](const T& newValue) {
    const QSignalBlocker blocker(owner);
    apply(newValue);
  }));
}

// Calls rebuild once on the event-loop turn after any announced change of an
// observable object (several changes in one turn give one call), while owner lives.
void rebuildOnChange(QObject* owner, platform::ChangeAnnouncer& announcer, std::function<void()> rebuild);

// A line edit (plain or masked) and a text value, both ways.
void bindText(platform::Published<QString>& value, QLineEdit* field);
// A checkable button (check box, toggle) and a flag, both ways.
void bindChecked(platform::Published<bool>& value, QAbstractButton* button);
// A combo box whose items carry text data and a text value, both ways: the
// item whose data equals the value is current (none when no item matches).
void bindChoice(platform::Published<QString>& value, QComboBox* box);

}  // namespace ui
