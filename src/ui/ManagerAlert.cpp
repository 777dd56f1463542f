#include "ui/ManagerAlert.h"

#include "session/RDPManager.h"
#include "ui/Binding.h"

#include <QLabel>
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
  // it raises the flag. A second error while the alert is open replaces them.
  if (!box_) {
    auto* box = new QMessageBox(window_);
    box->setObjectName(QStringLiteral("managerAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { font-weight: bold; }"));
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("alertOK"));
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    connect(box, &QDialog::finished, this, [this, box] {
      if (box_ != box) return;
      box_ = nullptr;
      if (auto owner = rdpManager_.lock()) owner->showAlert = false;
    });
    box_ = box;
  }
  box_->setText(manager->alertTitle());
  box_->setInformativeText(manager->alertMessage());
  // The texts may carry what a user or a peer typed: never read as markup.
  for (auto* label : box_->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  if (!box_->isVisible()) box_->open();
}

void ManagerAlert::close() {
  QMessageBox* box = box_;
  if (box == nullptr) return;
  box_ = nullptr;
  box->disconnect(this);
  box->close();
}
