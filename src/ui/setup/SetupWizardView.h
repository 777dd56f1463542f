#pragma once

#include "runtime/SetupManager.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;
class QHBoxLayout;

// The setup wizard's content: the three steps with their status, and a footer
// that offers start, retry or continue. Owns one setup model.
class SetupWizardView : public QWidget {
  Q_OBJECT
 public:
  explicit SetupWizardView(std::function<void()> onComplete, QWidget* parent = nullptr,
                           std::shared_ptr<SetupManager> manager = SetupManager::create());

  const std::shared_ptr<SetupManager>& manager() const { return manager_; }

  static constexpr int kWidth = 540;
  static constexpr int kHeight = 440;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* makeHeader();
  QWidget* makeStepList();
  void rebuildRows();
  void rebuildFooter();
  QWidget* makeFailedFooter();
  QWidget* makeCompleteFooter();
  QWidget* makeRunningFooter();
  QWidget* makeIdleFooter();
  // A line of text, then the footer's one action on a prominent button that
  // Ctrl+Return also presses.
  QWidget* makeActionFooter(const char* name, const QString& text, const QString& buttonText,
                            const char* buttonName, const std::function<void()>& action);
  void complete();

  std::shared_ptr<SetupManager> manager_;
  std::function<void()> onComplete_;
  QVBoxLayout* rows_ = nullptr;
  QHBoxLayout* footer_ = nullptr;
  QPointer<QWidget> footerContent_;
  bool appeared_ = false;
  bool completed_ = false;
};
