#pragma once

#include "platform/observing/Subscription.h"
#include "ui/app/WorkInFlight.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class ContentView;
class ManagerAlert;
class RDPManager;

// The application's one window group: every main window shows a ContentView
// with a session manager of its own; Ctrl+N in any of them opens a further
// one.
//
// Closing the last main window does not end work in flight: the manager of a
// session that is starting or running outlives its window until the session
// ends, and until the alert it ends with (shown as a window of its own) is
// dismissed; a download runs on to its alerts. Osku quits once no window is
// shown (an alert without a parent counts) and no such work is left. A setup
// pass keeps nothing running: quitting stops it. A quit signal ends every
// session as End Session does, and quits once their clients have gone.
class OskuApp : public QObject {
  Q_OBJECT
 public:
  using QuitAction = std::function<void()>;

  // quit ends the application; tests pass their own.
  explicit OskuApp(QuitAction quit = defaultQuit());
  ~OskuApp() override;
  OskuApp(const OskuApp&) = delete;
  OskuApp& operator=(const OskuApp&) = delete;

  // Opens and shows a new main window.
  ContentView* openWindow();

  // Managers whose window has closed while their session went on.
  std::vector<std::shared_ptr<RDPManager>> keptSessions() const;

  static QuitAction defaultQuit();

  // Quits whatever is still open or running (a quit signal): the same end as
  // the last window's, except that every session still in flight is ended as
  // End Session ends it, and the quit comes once its client has gone (at most
  // the client's grace period later). No other work in flight is waited for.
  void quitNow();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct KeptSession {
    std::shared_ptr<RDPManager> manager;
    std::vector<platform::Subscription> subscriptions;
    // None while the session's window is open and shows its alerts.
    std::unique_ptr<ManagerAlert> alert;
    ui::WorkInFlight::Hold hold;
  };
  enum class Alerts { inTheWindow, alone };

  void keepSessionOf(const ContentView& window);
  void keepSession(const std::shared_ptr<RDPManager>& manager, Alerts alerts);
  void releaseEndedSessions();
  void scheduleQuitCheck();
  void quitIfIdle();

  std::vector<QPointer<ContentView>> windows_;
  std::vector<std::unique_ptr<KeptSession>> sessions_;
  QuitAction quit_;
  bool quitCheckScheduled_ = false;
  bool quitting_ = false;
  bool quitCalled_ = false;
};
