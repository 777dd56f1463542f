#include "ui/SetupWizardView.h"

SetupWizardView::SetupWizardView(std::function<void()> onComplete, QWidget* parent,
                                 std::shared_ptr<SetupManager> manager)
    : QWidget(parent), manager_(std::move(manager)), onComplete_(std::move(onComplete)) {
  setObjectName(QStringLiteral("SetupWizardView"));
}
