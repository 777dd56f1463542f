#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;
class RDPManager;

// The session manager's alert as a window-modal message box of a main window:
// shown whenever the manager's showAlert turns true, with its current title and
// message and one "OK", whose dismissal writes showAlert back to false.
class ManagerAlert : public QObject {
  Q_OBJECT
 public:
  ManagerAlert(const std::shared_ptr<RDPManager>& rdpManager, QWidget* window);
  ~ManagerAlert() override;

  // The open alert, or nullptr.
  QMessageBox* box() const { return box_; }

 private:
  void present(bool shown);
  void close();

  std::weak_ptr<RDPManager> rdpManager_;
  QWidget* window_;
  QPointer<QMessageBox> box_;
};
