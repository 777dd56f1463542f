#pragma once

#include <QWidget>

class QFrame;
class QLineEdit;
class RDPManager;

// The typed server address, shown while the selection is the "Custom..."
// entry: its field, with a red outline and a hint while the address is invalid.
class CustomAddressBlock : public QWidget {
  Q_OBJECT
 public:
  CustomAddressBlock(RDPManager& manager, QWidget* parent);

  // Non-empty and not a server address; an empty field is never marked.
  static bool isMarkedInvalid(const QString& address);

 private:
  void showValidity(const QString& address);

  QFrame* outline_;
  QLineEdit* field_;
  QWidget* warning_;
};
