#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace ui {

// Shows an alert whose answer the caller waits for without blocking the event
// loop: completion receives the index of the chosen button. The default
// presenter shows a window-modal message box; tests install their own.
class AlertPresenter {
 public:
  using Completion = std::function<void(int chosenIndex)>;

  virtual ~AlertPresenter() = default;

  // buttons are in the order the alert lists them; defaultIndex answers Return.
  // Closing the alert without a button chooses the last button that is not
  // the default one (the default itself when it is the only button).
  virtual void present(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
                       int defaultIndex, Completion completion) = 0;

  // The presenter in force.
  static AlertPresenter& current();
  // Puts presenter in force until it is replaced; nullptr brings back the default.
  static void install(AlertPresenter* presenter);
};

// The single-button alerts that only report something.
inline const QString kOkButton = QStringLiteral("OK");

}  // namespace ui
