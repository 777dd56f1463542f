#pragma once

#include "platform/observing/Published.h"

#include <QWidget>

#include <memory>
#include <optional>

class RDPManager;
class QLayout;

// The settings screen: resolution and sound, reset, and save-and-return.
class SettingsView : public QWidget {
  Q_OBJECT
 public:
  SettingsView(std::shared_ptr<RDPManager> rdpManager, platform::Published<bool>& showSetupWizard,
               platform::Published<std::optional<int>>& selectedTab, QWidget* parent = nullptr);

  // Delay between saving and ending the session, so the launcher is already
  // on screen when the session goes.
  static constexpr int kDisconnectDelayMs = 200;

 private:
  QWidget* makeHeader();
  QWidget* makeForm();
  QWidget* makeDisplaySection();
  QWidget* makeConnectionSection();
  QWidget* makeActionsSection();
  void saveAndReturn();

  std::shared_ptr<RDPManager> rdpManager_;
  // Carried for the window; nothing on this screen reads or sets it.
  platform::Published<bool>& showSetupWizard_;
  platform::Published<std::optional<int>>& selectedTab_;
};
