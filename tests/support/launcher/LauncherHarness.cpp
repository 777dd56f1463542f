#include "support/launcher/LauncherHarness.h"

#include "platform/desktop/Desktop.h"

#include <QApplication>
#include <QTest>

namespace testsupport {

namespace {

constexpr int kWidth = 820;
constexpr int kHeight = 720;

}  // namespace

LauncherHarness::LauncherHarness() {
  platform::setUrlOpenerForTests([this](const QUrl& url) { opened.push_back(url); });
  RDPManager& manager = session.manager();
  // Made once the manager's first directory pass (600 ms after its start) has
  // run, so that pass cannot undo what a test sets up: the subscription's own
  // first delivery, then the pass.
  int serverWrites = 0;
  {
    const platform::Subscription counting = manager.servers.subscribe([&serverWrites](const auto&) { ++serverWrites; });
    waitUntil([&] { return serverWrites >= 2; }, std::chrono::seconds(10));
  }
  view_ = std::make_unique<SessionLauncherView>(manager.shared_from_this());
  view_->resize(kWidth, kHeight);
  view_->show();
  view_->activateWindow();
  waitUntil([&] { return QApplication::activeWindow() == view_.get(); }, std::chrono::seconds(5));
}

LauncherHarness::~LauncherHarness() {
  view_.reset();
  platform::setUrlOpenerForTests({});
}

void LauncherHarness::type(QWidget* widget, const QString& text) { QTest::keyClicks(widget, text); }

void LauncherHarness::press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(widget, static_cast<Qt::Key>(key), modifiers);
}

}  // namespace testsupport
