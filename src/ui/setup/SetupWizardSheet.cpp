#include "ui/setup/SetupWizardSheet.h"

#include "ui/kit/Binding.h"
#include "ui/setup/SetupWizardView.h"

#include <QDialog>
#include <QVBoxLayout>

SetupWizardSheet::SetupWizardSheet(platform::Published<bool>& shown, QWidget* window)
    : QObject(window), shown_(shown), window_(window) {
  ui::observe(this, shown_, [this](bool value) { present(value); });
}

SetupWizardSheet::~SetupWizardSheet() { close(); }

SetupWizardView* SetupWizardSheet::wizard() const {
  return dialog_ ? dialog_->findChild<SetupWizardView*>() : nullptr;
}

void SetupWizardSheet::present(bool shown) {
  // A request while the sheet is open keeps the open sheet and its model.
  if (shown && !dialog_) open();
  if (!shown && dialog_) close();
}

void SetupWizardSheet::open() {
  auto* dialog = new QDialog(window_);
  dialog->setObjectName(QStringLiteral("setupWizardSheet"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // The wizard's completion only lowers the flag; the flag closes the sheet.
  layout->addWidget(new SetupWizardView([&shown = shown_] { shown = false; }, dialog));
  // Closed any other way (Escape, the window manager): the flag follows.
  connect(dialog, &QDialog::finished, this, [this, dialog] {
    if (dialog_ != dialog) return;
    dialog_ = nullptr;
    shown_ = false;
  });
  dialog_ = dialog;
  dialog->open();
}

void SetupWizardSheet::close() {
  QDialog* dialog = dialog_;
  if (dialog == nullptr) return;
  dialog_ = nullptr;
  dialog->disconnect(this);
  dialog->close();
}
