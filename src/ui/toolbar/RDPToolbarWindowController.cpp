#include "ui/toolbar/RDPToolbarWindowController.h"

#include "platform/observing/Subscription.h"
#include "session/manager/RDPManager.h"
#include "ui/toolbar/RDPToolbarPanel.h"
#include "ui/toolbar/ScreenSpace.h"

#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <optional>

namespace {

using toolbar::ScreenSpace::UpRect;

constexpr int kFollowIntervalMs = 30;
constexpr double kAnchorGap = 8;         // below the session window's top, at show
constexpr double kScreenTopGap = 20;     // below the top of the available screen area
constexpr double kFollowOverlap = 20;    // how far the panel's top rises above the session window's top

// One of the toolbar's three observations; they all live under the same
// parent, so they can be counted and ended together.
class ToolbarObserver : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
};

// Follows every move or resize (by type) of an application window other than the toolbar's own.
class WindowGeometryObserver : public ToolbarObserver {
  Q_OBJECT
 public:
  WindowGeometryObserver(QEvent::Type type, QObject* parent) : ToolbarObserver(parent), type_(type) {
    QGuiApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QEvent::Type type_;
};

// Puts the panel back to its starting place when screens come, go or change.
class ScreenParametersObserver : public ToolbarObserver {
  Q_OBJECT
 public:
  explicit ScreenParametersObserver(QObject* parent) : ToolbarObserver(parent) {
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
      watch(screen);
      recenter();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ScreenParametersObserver::recenter);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &ScreenParametersObserver::recenter);
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  }

 private:
  void watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &ScreenParametersObserver::recenter);
    connect(screen, &QScreen::availableGeometryChanged, this, &ScreenParametersObserver::recenter);
  }
  void recenter();
};

using OwnedPanel = std::unique_ptr<RDPToolbarPanel, RDPToolbarWindowController::PanelDeleter>;

// A panel built ahead of its show, and the manager it was built for.
struct PreparedPanel {
  OwnedPanel panel;
  std::weak_ptr<RDPManager> manager;
};

struct ToolbarState {
  std::unique_ptr<RDPToolbarWindowController> shared;
  std::optional<PreparedPanel> prepared;
  std::weak_ptr<RDPManager> rdpManagerRef;
  QSizeF manualOffset;
  // Parent of the follow timer and the observers; lives for the process.
  std::unique_ptr<QObject> workers;
  QPointer<QTimer> followTimer;
  // The manager's session window as its property last announced it.
  std::optional<RDPManager::PlatformWindow> sessionWindow;
  platform::Subscription sessionWindowBinding;
};

ToolbarState& state() {
  static ToolbarState toolbar;
  return toolbar;
}

QObject* workers() {
  if (!state().workers) state().workers = std::make_unique<QObject>();
  return state().workers.get();
}

// The session window when it is one of the application's own windows.
QWindow* ownWindow(RDPManager::PlatformWindow id) {
  for (QWindow* window : QGuiApplication::allWindows()) {
    if (window->handle() != nullptr && window->winId() == id) return window;
  }
  return nullptr;
}

// The session window, when the manager still exists and knows one of ours.
QWindow* sessionWindow() {
  if (state().rdpManagerRef.expired() || !state().sessionWindow) return nullptr;
  return ownWindow(*state().sessionWindow);
}

RDPToolbarPanel* openPanel() {
  return state().shared ? state().shared->window() : nullptr;
}

// The session window's frame when follow and drag recording may use it.
std::optional<UpRect> visibleSessionFrame() {
  QWindow* window = sessionWindow();
  if (window == nullptr || !window->isVisible()) return std::nullopt;
  return toolbar::ScreenSpace::fromQt(QRectF(window->geometry()));
}

QPointF anchoredOrigin(const UpRect& session, const UpRect& panel) {
  return {session.midX() - panel.width / 2, session.maxY() - panel.height + kFollowOverlap};
}

UpRect panelFrame(const RDPToolbarPanel* panel) { return toolbar::ScreenSpace::fromQt(QRectF(panel->geometry())); }

void placePanel(RDPToolbarPanel* panel, const QPointF& origin) {
  panel->move(toolbar::ScreenSpace::qtTopLeft(origin, panel->height()).toPoint());
}

bool WindowGeometryObserver::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != type_) return false;
  auto* window = qobject_cast<QWindow*>(watched);
  RDPToolbarPanel* panel = openPanel();
  if (window == nullptr || (panel != nullptr && panel->windowHandle() == window)) return false;
  RDPToolbarWindowController::followRDPWindow();
  return false;
}

void ScreenParametersObserver::recenter() { RDPToolbarWindowController::screenParametersChanged(); }

OwnedPanel buildPanel(const std::shared_ptr<RDPManager>& rdpManager) {
  return OwnedPanel(std::make_unique<RDPToolbarPanel>(rdpManager).release());
}

}  // namespace

void RDPToolbarWindowController::PanelDeleter::operator()(RDPToolbarPanel* panel) const {
  // Later, because the last command may still be running inside the panel.
  if (panel != nullptr) panel->deleteLater();
}

RDPToolbarWindowController::RDPToolbarWindowController(std::unique_ptr<RDPToolbarPanel, PanelDeleter> panel)
    : panel_(std::move(panel)) {}

RDPToolbarWindowController::~RDPToolbarWindowController() = default;

RDPToolbarWindowController* RDPToolbarWindowController::shared() { return state().shared.get(); }

RDPToolbarPanel* RDPToolbarWindowController::window() const { return panel_.get(); }

void RDPToolbarWindowController::show(const std::shared_ptr<RDPManager>& rdpManager) {
  ToolbarState& toolbar = state();
  if (toolbar.shared || !rdpManager) return;
  toolbar.rdpManagerRef = rdpManager;
  toolbar.sessionWindowBinding = rdpManager->rdpWindow.subscribe(
      [](const std::optional<RDPManager::PlatformWindow>& window) { state().sessionWindow = window; });

  OwnedPanel made;
  if (toolbar.prepared && toolbar.prepared->manager.lock() == rdpManager) made = std::move(toolbar.prepared->panel);
  toolbar.prepared.reset();
  if (!made) made = buildPanel(rdpManager);
  toolbar.shared = std::make_unique<RDPToolbarWindowController>(std::move(made));
  RDPToolbarPanel* panel = toolbar.shared->window();
  panel->show();
  centerPanel(panel, RDPToolbarPanel::kWidth);

  delete toolbar.followTimer.data();
  toolbar.followTimer = new QTimer(workers());
  toolbar.followTimer->setInterval(kFollowIntervalMs);
  toolbar.followTimer->setTimerType(Qt::PreciseTimer);
  QObject::connect(toolbar.followTimer.data(), &QTimer::timeout, [] { followRDPWindow(); });
  toolbar.followTimer->start();

  new WindowGeometryObserver(QEvent::Move, workers());
  new WindowGeometryObserver(QEvent::Resize, workers());
  new ScreenParametersObserver(workers());
}

void RDPToolbarWindowController::prepare(const std::shared_ptr<RDPManager>& rdpManager) {
  ToolbarState& toolbar = state();
  if (toolbar.shared || !rdpManager) return;
  if (toolbar.prepared && toolbar.prepared->manager.lock() == rdpManager) return;
  toolbar.prepared = PreparedPanel{buildPanel(rdpManager), rdpManager};
  RDPToolbarPanel* panel = toolbar.prepared->panel.get();
  // Everything a show would otherwise do first: polish, lay out, and create
  // the native window.
  panel->ensurePolished();  // and its children
  if (QLayout* layout = panel->layout()) layout->activate();
  panel->winId();
  // A first paint also lays out and rasterises the glyphs of the bar's
  // font, which are kept for the real one.
  QImage scratch(panel->size(), QImage::Format_ARGB32_Premultiplied);
  scratch.fill(Qt::transparent);
  panel->render(&scratch);
}

RDPToolbarPanel* RDPToolbarWindowController::preparedPanel() {
  return state().prepared ? state().prepared->panel.get() : nullptr;
}

void RDPToolbarWindowController::dismiss() {
  ToolbarState& toolbar = state();
  toolbar.prepared.reset();
  if (toolbar.workers) {
    for (QObject* worker : toolbar.workers->children()) delete worker;  // the observers and the follow timer
  }
  toolbar.sessionWindowBinding.reset();
  toolbar.sessionWindow.reset();
  if (toolbar.shared) {
    if (RDPToolbarPanel* panel = toolbar.shared->window()) panel->hide();
    toolbar.shared.reset();
  }
  toolbar.manualOffset = QSizeF(0, 0);
}

void RDPToolbarWindowController::screenParametersChanged() {
  if (RDPToolbarPanel* panel = openPanel()) centerPanel(panel, panel->width());
}

void RDPToolbarWindowController::centerPanel(RDPToolbarPanel* panel, double width) {
  QPointF origin;
  // Visible or not, a known session window anchors the panel at its start.
  if (QWindow* session = sessionWindow()) {
    const UpRect frame = toolbar::ScreenSpace::fromQt(QRectF(session->geometry()));
    origin = {frame.midX() - width / 2, frame.maxY() - RDPToolbarPanel::kHeight - kAnchorGap};
  } else {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const UpRect area = toolbar::ScreenSpace::fromQt(QRectF(screen->availableGeometry()));
    origin = {area.midX() - width / 2, area.maxY() - RDPToolbarPanel::kHeight - kScreenTopGap};
  }
  placePanel(panel, origin);
}

void RDPToolbarWindowController::followRDPWindow() {
  RDPToolbarPanel* panel = openPanel();
  const auto session = visibleSessionFrame();
  if (panel == nullptr || !session) return;
  const QPointF anchored = anchoredOrigin(*session, panelFrame(panel));
  placePanel(panel, anchored + QPointF(state().manualOffset.width(), state().manualOffset.height()));
}

void RDPToolbarWindowController::noteManualDrag(QPointF newOrigin) {
  RDPToolbarPanel* panel = openPanel();
  const auto session = visibleSessionFrame();
  if (panel == nullptr || !session) return;
  const QPointF offset = newOrigin - anchoredOrigin(*session, panelFrame(panel));
  state().manualOffset = QSizeF(offset.x(), offset.y());
}

QSizeF RDPToolbarWindowController::manualOffset() { return state().manualOffset; }

std::shared_ptr<RDPManager> RDPToolbarWindowController::managerRef() { return state().rdpManagerRef.lock(); }

int RDPToolbarWindowController::followTimerCount() {
  return state().workers ? static_cast<int>(state().workers->findChildren<QTimer*>().size()) : 0;
}

int RDPToolbarWindowController::observerCount() {
  return state().workers ? static_cast<int>(state().workers->findChildren<ToolbarObserver*>().size()) : 0;
}

#include "RDPToolbarWindowController.moc"
