#include "ui/toolbar/RDPToolbarPanel.h"

#include "ui/toolbar/PanelCloseButton.h"
#include "ui/toolbar/RDPToolbarView.h"
#include "ui/toolbar/RDPToolbarWindowController.h"
#include "ui/toolbar/ScreenSpace.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// Room around the bar for its shadow.
constexpr int kShadowMargin = 6;

}  // namespace

RDPToolbarPanel::RDPToolbarPanel(std::shared_ptr<RDPManager> rdpManager)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  setWindowTitle(QStringLiteral("Osku"));
  setFixedSize(kWidth, kHeight);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin);
  layout->setSpacing(2);
  // The panel's own close control sits above the bar's leading corner, where a
  // title bar would keep it. It closes this window and nothing else: the
  // session runs on, and the controller with its follow timer and observers
  // stays until the next dismiss(), so no second toolbar opens meanwhile.
  auto* close = new PanelCloseButton(this);
  connect(close, &PanelCloseButton::clicked, this, &QWidget::close);
  layout->addWidget(close, 0, Qt::AlignLeft);
  view_ = new RDPToolbarView(std::move(rdpManager), this);
  layout->addWidget(view_);
  layout->addStretch(1);

  // Presses on the buttons move the panel too, so every child is watched.
  watchForDrags(this);
}

void RDPToolbarPanel::watchForDrags(QObject* object) {
  object->installEventFilter(this);
  for (QObject* child : object->children()) {
    if (child->isWidgetType()) watchForDrags(child);
  }
}

bool RDPToolbarPanel::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        dragStartMouseLocation_ = mouse->globalPosition();
        dragStartPanelOrigin_ = QPointF(pos());
      }
      break;
    }
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if ((mouse->buttons() & Qt::LeftButton) != 0 && dragStartMouseLocation_ && dragStartPanelOrigin_) {
        const QPointF topLeft = *dragStartPanelOrigin_ + (mouse->globalPosition() - *dragStartMouseLocation_);
        move(topLeft.toPoint());
        RDPToolbarWindowController::noteManualDrag(toolbar::ScreenSpace::upOrigin(QPointF(pos()), height()));
      }
      break;
    }
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        dragStartMouseLocation_.reset();
        dragStartPanelOrigin_.reset();
      }
      break;
    default:
      break;
  }
  return false;  // the buttons still get their clicks
}
