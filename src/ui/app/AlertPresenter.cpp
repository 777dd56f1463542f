/*
 * Routes each alert to the installed presenter, or to a message box when none is installed. The
 * message box path adds one button per label, opens without blocking, and later hands the
 * completion the chosen label's index.
 */
#include "ui/app/AlertPresenter.h"

#include "ui/app/AlertBox.h"

#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace ui {

namespace {

// Searches from the end for a button that is not the default: three buttons with default 2 give 1,
// a lone button 0 gives 0. Without buttons it returns defaultIndex, which present() range-checks
// before using it on the list.
int escapeIndex(int buttonCount, int defaultIndex) {
  for (int index = buttonCount - 1; index >= 0; --index) {
    if (index != defaultIndex) return index;
  }
  return defaultIndex;
}

// A window-modal message box opened with open(), so the event loop keeps
// running while it waits; it deletes itself once answered.
class MessageBoxPresenter : public AlertPresenter {
 public:
  void present(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
               int defaultIndex, Completion completion) override {
    QMessageBox* box = makeAlertBox(parent, title, text);
    box->setObjectName(QStringLiteral("alert"));

    // Kept in the caller's order, since the box may arrange its buttons by role; the position here
    // is the index reported.
    auto added = std::make_shared<std::vector<QAbstractButton*>>();
    for (int index = 0; index < buttons.size(); ++index) {
      const auto role = index == defaultIndex ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
      QPushButton* button = box->addButton(buttons[index], role);
      button->setObjectName(QStringLiteral("alertButton%1").arg(index));
      added->push_back(button);
      if (index == defaultIndex) box->setDefaultButton(button);
    }
    const int escape = escapeIndex(static_cast<int>(buttons.size()), defaultIndex);
    if (escape >= 0 && escape < static_cast<int>(added->size())) box->setEscapeButton((*added)[escape]);

    QObject::connect(box, &QMessageBox::finished, box, [box, added, escape, completion = std::move(completion)] {
      // Stands when the box finishes without a click on a listed button.
      int chosen = escape;
      for (std::size_t index = 0; index < added->size(); ++index) {
        if ((*added)[index] == box->clickedButton()) chosen = static_cast<int>(index);
      }
      if (completion) completion(chosen);
    });
    box->open();
  }
};

// Returns a reference so that install() and current() share one pointer. It is not owned: an
// installed presenter must stay alive until replaced.
AlertPresenter*& installed() {
  static AlertPresenter* presenter = nullptr;
  return presenter;
}

}  // namespace

AlertPresenter& AlertPresenter::current() {
  static MessageBoxPresenter messageBoxes;
  AlertPresenter* presenter = installed();
  return presenter != nullptr ? *presenter : messageBoxes;
}

void AlertPresenter::install(AlertPresenter* presenter) { installed() = presenter; }

}  // namespace ui
