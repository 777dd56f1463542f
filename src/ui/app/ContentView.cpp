#include "ui/app/ContentView.h"

#include "platform/net/EnvironmentTrust.h"
#include "platform/observing/NotificationHub.h"
#include "platform/threading/MainThread.h"
#include "session/manager/RDPManager.h"
#include "ui/app/ManagerAlert.h"
#include "ui/app/Sidebar.h"
#include "ui/kit/Binding.h"
#include "ui/kit/GIFView.h"
#include "ui/launcher/SessionLauncherView.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SupportView.h"
#include "ui/setup/SetupWizardSheet.h"
#include "ui/toolbar/ApplicationWindows.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>

namespace {

constexpr int kDefaultWidth = 920;
constexpr int kDefaultHeight = 680;
// The settings road brings the first window forward this long after the switch.
constexpr int kBringForwardDelayMs = 100;

enum Tab { launcherTab = 0, settingsTab = 1, supportTab = 2 };

// The screen a selection shows: the launcher when nothing is selected.
int screenOf(std::optional<int> tab) {
  return (tab == settingsTab || tab == supportTab) ? *tab : launcherTab;
}

}  // namespace

ContentView::ContentView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ContentView"));
  setWindowTitle(QStringLiteral("Osku"));
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(kDefaultWidth, kDefaultHeight);

  auto* columns = new QSplitter(Qt::Horizontal, this);
  columns->setObjectName(QStringLiteral("columns"));
  columns->setChildrenCollapsible(false);
  columns->setHandleWidth(1);
  sidebar_ = new Sidebar(selectedTab, columns);
  detail_ = new QStackedWidget(columns);
  detail_->setObjectName(QStringLiteral("detail"));
  detail_->addWidget(new QWidget(detail_));  // until the manager exists
  columns->setStretchFactor(0, 0);
  columns->setStretchFactor(1, 1);
  columns->setSizes({Sidebar::kMaximumWidth, kDefaultWidth - Sidebar::kMaximumWidth});

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(columns);

  setupSheet_ = new SetupWizardSheet(showSetupWizard, this);
  ui::observe(this, selectedTab, [this](const std::optional<int>& tab) { showScreen(tab); });
}

ContentView::~ContentView() {
  // The screens, the sheet and the bindings refer to the state declared in this
  // class, which is gone by the time QWidget deletes its children: they go first.
  QList<QPointer<QObject>> owned;
  for (QObject* child : children()) owned.append(child);
  for (const QPointer<QObject>& child : owned) delete child.data();
}

void ContentView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  // The manager loads settings, talks to the secret store and the network,
  // and the certificates named by the environment are read for it:
  // that waits until the window's first frame is on screen.
  if (!setUpScheduled_) {
    setUpScheduled_ = true;
    QTimer::singleShot(0, this, &ContentView::setUpAfterFirstFrame);
  }
}

void ContentView::setUpAfterFirstFrame() {
  platform::startTrustingCertificatesNamedByEnvironment();
  GIFView::preloadDecoder();  // the launch animation's
  rdpManager_ = RDPManager::create();
  alert_ = new ManagerAlert(rdpManager_, this);
  observeSetupRequests();
  observeOpenSettings();
  showSelectedScreen();
  emit ready();
}

QWidget* ContentView::currentScreen() const {
  return rdpManager_ ? detail_->currentWidget() : nullptr;
}

void ContentView::showScreen(std::optional<int> tab) {
  if (!rdpManager_) return;
  if (const QPointer<QWidget>& made = screens_[screenOf(tab)]) {
    detail_->setCurrentWidget(made);
    return;
  }
  // A screen subscribes to this window's state as it is made, and a new
  // subscriber made while a change is delivered would see the old value: new
  // screens are made on the next turn, from the stored selection.
  QTimer::singleShot(0, this, &ContentView::showSelectedScreen);
}

void ContentView::showSelectedScreen() { detail_->setCurrentWidget(screen(screenOf(selectedTab()))); }

QWidget* ContentView::screen(int tab) {
  QPointer<QWidget>& slot = screens_[tab];
  if (slot) return slot;
  QWidget* made = nullptr;
  switch (tab) {
    case settingsTab: made = new SettingsView(rdpManager_, showSetupWizard, selectedTab, detail_); break;
    case supportTab: made = new SupportView(detail_); break;
    default: made = new SessionLauncherView(rdpManager_, detail_); break;
  }
  detail_->addWidget(made);
  slot = made;
  return made;
}

void ContentView::observeSetupRequests() {
  auto initial = std::make_shared<bool>(true);
  ui::keepWhileAlive(this, rdpManager_->needsConnectionSetup.subscribe([this, initial](bool needed) {
    if (std::exchange(*initial, false) || !needed) return;  // the initial value raises nothing
    // The request is stored only after its subscribers ran; writing the flag
    // back from here would be overwritten, so that happens on the next turn.
    platform::runOnMainThread(
        [this] {
          showSetupWizard = true;
          rdpManager_->needsConnectionSetup = false;
        },
        this);
  }));
}

void ContentView::observeOpenSettings() {
  connect(&platform::NotificationHub::shared(), &platform::NotificationHub::oskuOpenSettings, this, [this] {
    selectedTab = settingsTab;
    activateWindow();
    platform::runOnMainThreadAfter(kBringForwardDelayMs, [] {
      using namespace toolbar::ApplicationWindows;
      bringForward(first());
    });
  });
}
