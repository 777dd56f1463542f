#pragma once

#include "session/manager/RDPManager.h"
#include "support/ServerListFixture.h"  // readable QString values in failure messages
#include "support/launch/SessionHarness.h"
#include "support/launcher/RecordingAlertPresenter.h"
#include "ui/launcher/SessionLauncherView.h"

#include <QUrl>
#include <QWidget>

#include <memory>
#include <vector>

namespace testsupport {

// A launcher screen on a real session manager, in a fresh home with a ready
// fake runtime (no display server application installed), a loopback-only
// deployment, recorded alerts and recorded opened addresses. The screen is
// made once the manager's first directory pass has run, so that pass cannot
// undo what a test sets up.
class LauncherHarness {
 public:
  LauncherHarness();
  ~LauncherHarness();
  LauncherHarness(const LauncherHarness&) = delete;
  LauncherHarness& operator=(const LauncherHarness&) = delete;

  RDPManager& manager() { return session.manager(); }
  // The screen, shown and active.
  SessionLauncherView& view() { return *view_; }

  // The screen's widget of that object name and type; nullptr when there is none.
  template <typename T = QWidget>
  T* find(const QString& objectName) {
    return view().findChild<T*>(objectName);
  }

  // Types text into widget one key press at a time, as a user does.
  static void type(QWidget* widget, const QString& text);
  // One key press and release sent to widget, shortcuts first as from a keyboard.
  static void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

  SessionHarness session;
  RecordingAlertPresenter alerts;
  std::vector<QUrl> opened;

 private:
  std::unique_ptr<SessionLauncherView> view_;
};

}  // namespace testsupport
