/*
 * Declares a settings widget that shares its manager but borrows two published values.
 */
#pragma once

#include "platform/Published.h"

#include <QWidget>

#include <memory>
#include <optional>

class RDPManager;

// The settings screen: resolution and sound, reset, and save-and-return.
class SettingsView : public QWidget {
  Q_OBJECT
 public:
  SettingsView(std::shared_ptr<RDPManager> rdpManager, platform::Published<bool>& showSetupWizard,
               platform::Published<std::optional<int>>& selectedTab, QWidget* parent = nullptr);

 private:
  std::shared_ptr<RDPManager> rdpManager_;
  // Both references are bound once at construction, so the published values must outlive this
  // view.
  platform::Published<bool>& showSetupWizard_;
  platform::Published<std::optional<int>>& selectedTab_;
};
