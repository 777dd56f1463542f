#include "ui/OskuApp.h"

#include "ui/ContentView.h"

#include <QKeySequence>
#include <QShortcut>

OskuApp::~OskuApp() {
  // Windows close themselves and go; the ones still open when the group ends go here.
  for (const QPointer<ContentView>& window : windows_) delete window.data();
}

ContentView* OskuApp::openWindow() {
  std::erase_if(windows_, [](const QPointer<ContentView>& window) { return window.isNull(); });
  auto* window = new ContentView();
  window->setAttribute(Qt::WA_DeleteOnClose);
  auto* newWindow = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), window);
  newWindow->setObjectName(QStringLiteral("newWindowShortcut"));
  connect(newWindow, &QShortcut::activated, this, &OskuApp::openWindow);
  windows_.emplace_back(window);
  window->show();
  return window;
}
