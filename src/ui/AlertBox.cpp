#include "ui/AlertBox.h"

#include <QLabel>

namespace ui {

QMessageBox* makeAlertBox(QWidget* parent, const QString& title, const QString& message) {
  auto* box = new QMessageBox(parent);  // deletes itself on close
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->setIcon(QMessageBox::Warning);
  box->setTextFormat(Qt::PlainText);
  box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { font-weight: bold; }"));
  setAlertTexts(box, title, message);
  return box;
}

void setAlertTexts(QMessageBox* box, const QString& title, const QString& message) {
  box->setWindowTitle(title);
  box->setText(title);
  box->setInformativeText(message);
  // The message's label takes no format from the box: keep it plain too.
  for (auto* label : box->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

}  // namespace ui
