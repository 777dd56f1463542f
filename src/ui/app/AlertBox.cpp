#include "ui/app/AlertBox.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>

namespace ui {

namespace {

constexpr int kIconSide = 64;
constexpr int kTextWidth = 320;

}  // namespace

QMessageBox* makeAlertBox(QWidget* parent, const QString& title, const QString& message) {
  auto* box = new QMessageBox(parent);  // deletes itself on close
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->setIcon(QMessageBox::Warning);
  // Like the desktop's own alerts: the application's icon, when it has one.
  const QIcon applicationIcon = QApplication::windowIcon();
  if (!applicationIcon.isNull()) box->setIconPixmap(applicationIcon.pixmap(kIconSide, kIconSide));
  box->setTextFormat(Qt::PlainText);
  // The title in bold, and room enough that a two-line message does not wrap.
  box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { font-weight: bold; }"
                                    "QLabel#qt_msgbox_informativelabel { min-width: %1px; }")
                         .arg(kTextWidth));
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
