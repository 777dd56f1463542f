#pragma once

#include "runtime/SetupManager.h"

#include <QWidget>

#include <functional>
#include <memory>

// The setup wizard's content: the three steps with their status, and a footer
// that offers start, retry or continue. Owns one setup model.
class SetupWizardView : public QWidget {
  Q_OBJECT
 public:
  explicit SetupWizardView(std::function<void()> onComplete, QWidget* parent = nullptr,
                           std::shared_ptr<SetupManager> manager = SetupManager::create());

  const std::shared_ptr<SetupManager>& manager() const { return manager_; }

 private:
  std::shared_ptr<SetupManager> manager_;
  std::function<void()> onComplete_;
};
