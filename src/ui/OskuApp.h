#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class ContentView;

// The application's one window group: every main window shows a ContentView
// with a session manager of its own; Ctrl+N in any of them opens a further
// one. QApplication ends the event loop when the last of them closes.
class OskuApp : public QObject {
  Q_OBJECT
 public:
  OskuApp() = default;
  ~OskuApp() override;
  OskuApp(const OskuApp&) = delete;
  OskuApp& operator=(const OskuApp&) = delete;

  // Opens and shows a new main window.
  ContentView* openWindow();

 private:
  std::vector<QPointer<ContentView>> windows_;
};
