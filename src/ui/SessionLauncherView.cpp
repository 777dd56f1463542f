/*
 * Moves the shared manager pointer into the widget, which thereby shares the manager's ownership.
 */
#include "ui/SessionLauncherView.h"

#include "session/RDPManager.h"

SessionLauncherView::SessionLauncherView(std::shared_ptr<RDPManager> rdpManager, QWidget* parent)
    : QWidget(parent), rdpManager_(std::move(rdpManager)) {
  setObjectName(QStringLiteral("SessionLauncherView"));
}
