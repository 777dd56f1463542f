#pragma once

#include <QMessageBox>
#include <QString>

namespace ui {

// A window-modal alert box of parent that deletes itself once closed, to be
// shown with open(): the application's icon (a warning sign when it has
// none), the title in bold over the message. Both texts are shown
// as plain text, since they may carry what a user or a peer typed.
QMessageBox* makeAlertBox(QWidget* parent, const QString& title, const QString& message);

// Replaces the texts of a box made by makeAlertBox.
void setAlertTexts(QMessageBox* box, const QString& title, const QString& message);

}  // namespace ui
