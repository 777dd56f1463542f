/*
 * Ties subscriptions and signal connections to a widget's lifetime. Values flow to the widget
 * through observe, which parks its subscription in a child object of the widget; user edits flow
 * back through connections that hold the value by reference, so each value must outlive its
 * widget.
 */
#include "ui/kit/Binding.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace ui {

namespace {

// A child object whose only job is to end a subscription with its parent.
class SubscriptionHolder : public QObject {
 public:
  SubscriptionHolder(QObject* owner, platform::Subscription subscription)
      : QObject(owner), subscription_(std::move(subscription)) {}

 private:
  platform::Subscription subscription_;
};

}  // namespace

void keepWhileAlive(QObject* owner, platform::Subscription subscription) {
  new SubscriptionHolder(owner, std::move(subscription));
}

void rebuildOnChange(QObject* owner, platform::ChangeAnnouncer& announcer, std::function<void()> rebuild) {
  // Shared by all copies of the callback, so that they see one flag.
  auto pending = std::make_shared<bool>(false);
  keepWhileAlive(owner, announcer.subscribe([owner, pending, rebuild = std::move(rebuild)] {
    if (*pending) return;
    *pending = true;
    // The flag is cleared before the rebuild, so a change announced during it schedules another.
    // With owner as context, the call is dropped if owner dies first.
    QTimer::singleShot(0, owner, [pending, rebuild] {
      *pending = false;
      rebuild();
    });
  }));
}

void bindText(platform::Published<QString>& value, QLineEdit* field) {
  observe(field, value, [field](const QString& text) {
    // Leave an equal text alone so the cursor stays where the user put it.
    if (field->text() != text) field->setText(text);
  });
  QObject::connect(field, &QLineEdit::textEdited, field, [&value](const QString& text) { value.set(text); });
}

void bindChecked(platform::Published<bool>& value, QAbstractButton* button) {
  observe(button, value, [button](bool checked) { button->setChecked(checked); });
  // Unlike textEdited, toggled also fires for setChecked; only the blocked signals in observe stop
  // an echo.
  QObject::connect(button, &QAbstractButton::toggled, button, [&value](bool checked) { value.set(checked); });
}

void bindChoice(platform::Published<QString>& value, QComboBox* box) {
  observe(box, value, [box](const QString& stored) {
    // When several items carry equal data, this keeps the one the user picked instead of jumping
    // to the first. The index test matters because no current item also reads as an empty text.
    if (box->currentIndex() >= 0 && box->currentData().toString() == stored) return;
    box->setCurrentIndex(box->findData(stored));
  });
  QObject::connect(box, &QComboBox::activated, box,
                   [&value, box](int index) { value.set(box->itemData(index).toString()); });
}

}  // namespace ui
