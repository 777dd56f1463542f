#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;
class RDPManager;

// The password field, masked or plain, its Show/Hide button and the warning
// that shows while the password is visible.
class PasswordBlock : public QWidget {
  Q_OBJECT
 public:
  PasswordBlock(RDPManager& manager, QWidget* parent);

 private:
  void showVisibility(bool visible);

  QLineEdit* field_;
  QToolButton* toggle_;
  QWidget* warning_;
};
