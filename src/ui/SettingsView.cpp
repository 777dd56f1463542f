/*
 * Keeps shared ownership of the manager but only references to the two published values, which
 * stay the property of others.
 */
#include "ui/SettingsView.h"

#include "session/RDPManager.h"

SettingsView::SettingsView(std::shared_ptr<RDPManager> rdpManager, platform::Published<bool>& showSetupWizard,
                           platform::Published<std::optional<int>>& selectedTab, QWidget* parent)
    : QWidget(parent), rdpManager_(std::move(rdpManager)), showSetupWizard_(showSetupWizard), selectedTab_(selectedTab) {
  setObjectName(QStringLiteral("SettingsView"));
}
