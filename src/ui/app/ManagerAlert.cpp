/*
 * Keeps one message box in step with the manager's showAlert flag. A true value builds the box or
 * refreshes its texts, a false one closes it, and the user's dismissal writes false back. box_ is
 * cleared before either side acts on the other, so the two directions cannot chase each other.
 */
#include "ui/app/ManagerAlert.h"

#include "session/manager/RDPManager.h"
#include "ui/app/AlertBox.h"
#include "ui/app/AlertPresenter.h"
#include "ui/kit/Binding.h"

#include <QMessageBox>
#include <QPushButton>

ManagerAlert::ManagerAlert(const std::shared_ptr<RDPManager>& rdpManager, QWidget* window)
    : QObject(window), rdpManager_(rdpManager), window_(window) {
  ui::observe(this, rdpManager->showAlert, [this](bool shown) { present(shown); });
}

ManagerAlert::~ManagerAlert() { close(); }

void ManagerAlert::present(bool shown) {
  if (!shown) {
    close();
    return;
  }
  auto manager = rdpManager_.lock();
  if (!manager) return;
  // The texts are read as the alert is built: the manager writes them before
  // it raises the flag.
  if (!box_) {
    QMessageBox* box = ui::makeAlertBox(window_, manager->alertTitle(), manager->alertMessage());
    box->setObjectName(QStringLiteral("managerAlert"));
    QPushButton* ok = box->addButton(ui::kOkButton, QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("alertOK"));
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    connect(box, &QDialog::finished, this, [this, box] {
      if (box_ != box) return;
      // Cleared before the flag is written: if that write leads back to present(false), close()
      // finds no box and returns.
      box_ = nullptr;
      if (auto owner = rdpManager_.lock()) owner->showAlert = false;
    });
    box_ = box;
  } else {
    // A second failure while the alert is open replaces its texts.
    ui::setAlertTexts(box_, manager->alertTitle(), manager->alertMessage());
  }
  if (!box_->isVisible()) box_->open();
}

void ManagerAlert::close() {
  QMessageBox* box = box_;
  if (box == nullptr) return;
  box_ = nullptr;
  // Detached first, so closing from here does not count as the user's dismissal and leaves
  // showAlert alone.
  box->disconnect(this);
  box->close();
}
