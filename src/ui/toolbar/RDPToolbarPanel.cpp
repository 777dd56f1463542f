#include "ui/toolbar/RDPToolbarPanel.h"

#include "ui/toolbar/PanelCloseButton.h"
#include "ui/toolbar/PanelShapeFollower.h"
#include "ui/toolbar/RDPToolbarView.h"
#include "ui/toolbar/RDPToolbarWindowController.h"
#include "ui/toolbar/ScreenSpace.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QVBoxLayout>

#include <utility>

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
  close_ = new PanelCloseButton(this);
  connect(close_, &PanelCloseButton::clicked, this, &QWidget::close);
  layout->addWidget(close_, 0, Qt::AlignLeft);
  view_ = new RDPToolbarView(std::move(rdpManager), this);
  layout->addWidget(view_);
  layout->addStretch(1);

  // Presses on the buttons move the panel too, so every child is watched.
  watchForDrags(this);
  shape_ = new PanelShapeFollower(this);
}

QRegion RDPToolbarPanel::paintedRegion() const {
  QRegion region;
  for (const auto& [part, shape] : {std::pair<const QWidget*, QPainterPath>{view_, view_->barShape()},
                                    std::pair<const QWidget*, QPainterPath>{close_, close_->controlShape()}}) {
    region += QRegion(shape.translated(QPointF(part->pos())).toFillPolygon().toPolygon());
  }
  return region;
}

bool RDPToolbarPanel::isShapedToContent() const { return shape_->isShaped(); }

void RDPToolbarPanel::paintEvent(QPaintEvent*) {
  // Cut to its content, the window is shown without blending: what the bar
  // and the close control leave translucent (their backdrop, their smoothed
  // edges) would show as stored, darkened towards black. An opaque ground in
  // the window colour under them keeps them as they look when blended.
  if (!isShapedToContent()) return;
  QPainter painter(this);
  painter.setClipRegion(mask());
  painter.fillRect(rect(), palette().color(QPalette::Window));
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
