#include "ui/toolbar/PanelShapeFollower.h"

#include "platform/desktop/CompositingManager.h"
#include "ui/toolbar/RDPToolbarPanel.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>

PanelShapeFollower::PanelShapeFollower(RDPToolbarPanel* panel) : QObject(panel), panel_(panel) {
  // The connection is opened with the panel, which is built ahead of its
  // show, so showing it costs one round trip at most.
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
    probe_ = platform::CompositingManagerProbe::openDesktop();
  }
  checks_.setInterval(kCheckInterval);
  connect(&checks_, &QTimer::timeout, this, &PanelShapeFollower::follow);
  panel_->installEventFilter(this);
  // The shape follows the bar and the close control wherever the layout puts them.
  for (QWidget* part : panel_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) part->installEventFilter(this);
}

PanelShapeFollower::~PanelShapeFollower() = default;

bool PanelShapeFollower::eventFilter(QObject* watched, QEvent* event) {
  if (watched != panel_) {
    if (shaped_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) applyShape();
    return false;
  }
  switch (event->type()) {
    case QEvent::Show:
      // Before the window is mapped, so it never shows black margins; the
      // children get their places first (a no-op once they have them).
      if (QLayout* layout = panel_->layout()) layout->activate();
      follow();
      if (probe_) checks_.start();
      break;
    case QEvent::Hide:
      checks_.stop();
      break;
    case QEvent::Resize:
      if (shaped_) applyShape();
      break;
    default:
      break;
  }
  return false;
}

void PanelShapeFollower::follow() {
  const bool shape = probe_ && !probe_->isRunning();
  if (shape == shaped_) return;
  shaped_ = shape;
  if (shaped_) applyShape();
  else panel_->clearMask();
  panel_->update();  // the panel paints a ground of its own while it is cut
}

void PanelShapeFollower::applyShape() { panel_->setMask(panel_->paintedRegion()); }
