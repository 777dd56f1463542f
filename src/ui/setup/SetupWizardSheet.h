#pragma once

#include "platform/observing/Published.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

class QWidget;
class SetupWizardView;

// The setup wizard as a window-modal sheet of a main window, shown while the
// window's flag is true. Every presentation holds a fresh SetupWizardView and
// with it a fresh setup model; the wizard's completion and any other way of
// closing the sheet write the flag back to false.
class SetupWizardSheet : public QObject {
  Q_OBJECT
 public:
  SetupWizardSheet(platform::Published<bool>& shown, QWidget* window);
  ~SetupWizardSheet() override;

  // The open sheet and its wizard, or nullptr.
  QDialog* dialog() const { return dialog_; }
  SetupWizardView* wizard() const;

 private:
  void present(bool shown);
  void open();
  void close();

  platform::Published<bool>& shown_;
  QWidget* window_;
  QPointer<QDialog> dialog_;
};
