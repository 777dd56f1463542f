#include "ui/app/OskuApp.h"

#include "platform/threading/WriteBehind.h"
#include "runtime/SetupStop.h"
#include "session/manager/RDPManager.h"
#include "ui/app/ContentView.h"
#include "ui/app/ManagerAlert.h"

#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// A shown window that keeps an application open, as Qt's own rule for the
// last window has it: no tool windows, pop-ups, tool tips or splash screens.
bool keepsApplicationOpen(const QWidget* widget) {
  if (!widget->isWindow() || !widget->isVisible() || !widget->testAttribute(Qt::WA_QuitOnClose)) return false;
  switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
      return true;
    default:
      return false;
  }
}

bool anyWindowShown() {
  const QWidgetList windows = QApplication::topLevelWidgets();
  return std::any_of(windows.cbegin(), windows.cend(), keepsApplicationOpen);
}

}  // namespace

OskuApp::QuitAction OskuApp::defaultQuit() {
  return [] { QCoreApplication::quit(); };
}

OskuApp::OskuApp(QuitAction quit) : quit_(std::move(quit)) {
  // The decision to quit is taken here, with the work in flight in view.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  qApp->installEventFilter(this);
  connect(&ui::WorkInFlight::shared(), &ui::WorkInFlight::released, this, &OskuApp::scheduleQuitCheck);
  // However Osku comes to quit, a setup pass must not hold the process.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [] {
    OskuBundledRuntime::stopSetupPasses();
    // Settings still on their way reach the disk; secrets get a few seconds,
    // as a secret service that does not answer must not keep Osku alive.
    platform::WriteBehind::finishBeforeQuit();
  });
}

OskuApp::~OskuApp() {
  qApp->removeEventFilter(this);
  // Windows close themselves and go; the ones still open when the group ends go here.
  for (const QPointer<ContentView>& window : windows_) delete window.data();
  sessions_.clear();
}

ContentView* OskuApp::openWindow() {
  std::erase_if(windows_, [](const QPointer<ContentView>& window) { return window.isNull(); });
  auto* window = new ContentView();
  window->setAttribute(Qt::WA_DeleteOnClose);
  auto* newWindow = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), window);
  newWindow->setObjectName(QStringLiteral("newWindowShortcut"));
  connect(newWindow, &QShortcut::activated, this, &OskuApp::openWindow);
  connect(window, &QObject::destroyed, this, &OskuApp::scheduleQuitCheck);
  windows_.emplace_back(window);
  window->show();
  return window;
}

std::vector<std::shared_ptr<RDPManager>> OskuApp::keptSessions() const {
  std::vector<std::shared_ptr<RDPManager>> managers;
  for (const auto& kept : sessions_) managers.push_back(kept->manager);
  return managers;
}

bool OskuApp::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) {
    if (auto* window = qobject_cast<ContentView*>(watched)) {
      const bool ours = std::any_of(windows_.cbegin(), windows_.cend(),
                                    [window](const QPointer<ContentView>& open) { return open == window; });
      if (ours) keepSessionOf(*window);
    }
  } else if (event->type() == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
    scheduleQuitCheck();
  }
  return QObject::eventFilter(watched, event);
}

void OskuApp::keepSessionOf(const ContentView& window) { keepSession(window.rdpManager(), Alerts::alone); }

void OskuApp::keepSession(const std::shared_ptr<RDPManager>& manager, Alerts alerts) {
  if (!manager || !manager->hasSessionInFlight()) return;
  const bool kept = std::any_of(sessions_.cbegin(), sessions_.cend(),
                                [&manager](const auto& session) { return session->manager == manager; });
  if (kept) return;

  auto session = std::make_unique<KeptSession>();
  session->manager = manager;
  session->hold = ui::WorkInFlight::shared().hold();
  // Every step of a session's end writes these flags; whether it has really
  // ended is judged once the step is over.
  const auto recheck = [this](bool) { QTimer::singleShot(0, this, &OskuApp::releaseEndedSessions); };
  session->subscriptions.push_back(manager->isConnecting.subscribe(recheck));
  session->subscriptions.push_back(manager->isConnected.subscribe(recheck));
  session->subscriptions.push_back(manager->showAlert.subscribe(recheck));
  // The window's alert goes with the window: what the session reports from
  // now on is shown in an alert window of its own.
  if (alerts == Alerts::alone) session->alert = std::make_unique<ManagerAlert>(manager, nullptr);
  sessions_.push_back(std::move(session));
}

void OskuApp::releaseEndedSessions() {
  std::vector<std::unique_ptr<KeptSession>> ended;
  for (auto& session : sessions_) {
    // A session that ended with an alert is over once the alert is dismissed;
    // a quit does not wait for that.
    const bool alertPending = session->manager->showAlert() && !quitting_;
    if (!session->manager->hasSessionInFlight() && !alertPending) ended.push_back(std::move(session));
  }
  std::erase(sessions_, nullptr);
  // Dropping the holds schedules the quit check.
  ended.clear();
  if (quitting_ && sessions_.empty() && !quitCalled_) {
    quitCalled_ = true;
    if (quit_) quit_();
  }
}

void OskuApp::scheduleQuitCheck() {
  if (quitCheckScheduled_) return;
  quitCheckScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    quitCheckScheduled_ = false;
    quitIfIdle();
  });
}

void OskuApp::quitIfIdle() {
  if (anyWindowShown() || ui::WorkInFlight::shared().count() > 0) return;
  quitNow();
}

void OskuApp::quitNow() {
  if (quitting_) return;
  quitting_ = true;
  OskuBundledRuntime::stopSetupPasses();
  // A client left running would go on without its toolbar and key blocker,
  // and its manager would never be released: each session still in flight
  // is ended as End Session ends it, and the quit waits for its client.
  for (const QPointer<ContentView>& window : windows_) {
    if (window) keepSession(window->rdpManager(), Alerts::inTheWindow);
  }
  for (const auto& session : sessions_) {
    if (session->manager->hasSessionInFlight()) session->manager->disconnect();
  }
  releaseEndedSessions();
}
