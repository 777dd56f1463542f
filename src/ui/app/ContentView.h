#pragma once

#include "platform/observing/Published.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

class ManagerAlert;
class QStackedWidget;
class RDPManager;
class SetupWizardSheet;
class Sidebar;

// The main window: the sidebar with the three screens, the detail column
// showing the selected one, the manager's alert and the setup-wizard sheet.
// The window's session manager is made once its first frame is on screen and
// lives as long as the window.
class ContentView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinimumWidth = 700;
  static constexpr int kMinimumHeight = 500;

  explicit ContentView(QWidget* parent = nullptr);
  ~ContentView() override;

  platform::ChangeAnnouncer objectWillChange;
  // The tag of the selected sidebar entry: 0 launcher, 1 settings, 2 support.
  platform::Published<std::optional<int>> selectedTab{objectWillChange, 0};
  platform::Published<bool> showSetupWizard{objectWillChange, false};

  // None until the window has been shown.
  const std::shared_ptr<RDPManager>& rdpManager() const { return rdpManager_; }
  Sidebar* sidebar() const { return sidebar_; }
  // The screen the detail column shows; nullptr before the manager exists.
  QWidget* currentScreen() const;
  SetupWizardSheet* setupSheet() const { return setupSheet_; }
  ManagerAlert* alert() const { return alert_; }

 signals:
  // The manager exists and the screens and reactions are in place.
  void ready();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void setUpAfterFirstFrame();
  void showScreen(std::optional<int> tab);
  void showSelectedScreen();
  QWidget* screen(int tab);
  void observeSetupRequests();
  void observeOpenSettings();

  std::shared_ptr<RDPManager> rdpManager_;
  bool setUpScheduled_ = false;
  Sidebar* sidebar_ = nullptr;
  QStackedWidget* detail_ = nullptr;
  std::map<int, QPointer<QWidget>> screens_;
  SetupWizardSheet* setupSheet_ = nullptr;
  ManagerAlert* alert_ = nullptr;
};
