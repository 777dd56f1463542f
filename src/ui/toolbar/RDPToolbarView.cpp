/*
 * Builds the toolbar's bar as one row of logo, dividers and buttons, and paints a rounded
 * translucent backdrop behind it. Every item is made once; collapsing only hides some and shows
 * others, through two sets filled in the constructor. The buttons either switch that state or act
 * on the session, the main window and the toolbar's controller. barShape() serves both the
 * painting and the panel's window mask.
 */
#include "ui/toolbar/RDPToolbarView.h"

#include "platform/observing/NotificationHub.h"
#include "session/manager/RDPManager.h"
#include "ui/kit/LogoView.h"
#include "ui/toolbar/ApplicationWindows.h"
#include "ui/toolbar/RDPToolbarWindowController.h"
#include "ui/toolbar/ToolbarButton.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kLogoSide = 22;
constexpr qreal kLogoCornerRadius = 4;
constexpr int kDividerHeight = 20;
constexpr qreal kBarCornerRadius = 10;
constexpr int kRowInsetX = 14;
constexpr int kRowInsetY = 8;

// A thin vertical line with 4 points of room on either side.
QWidget* makeDivider(QWidget* parent) {
  auto* holder = new QWidget(parent);
  // visibleItems() reports this name, as a divider has no text of its own.
  holder->setObjectName(QStringLiteral("Divider"));
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(4, 0, 4, 0);
  auto* line = new QFrame(holder);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Plain);
  line->setFixedHeight(kDividerHeight);
  // A plain QFrame line is drawn in the foreground colour, which this sets to a half-transparent
  // grey.
  line->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 0.5);"));
  layout->addWidget(line);
  return holder;
}

}  // namespace

RDPToolbarView::RDPToolbarView(std::shared_ptr<RDPManager> rdpManager, QWidget* parent)
    : QWidget(parent), rdpManager_(std::move(rdpManager)) {
  // The bar is as high as its content plus its insets; it is as wide as the panel.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kRowInsetX, kRowInsetY, kRowInsetX, kRowInsetY);
  row->setSpacing(2);

  auto* logo = new ui::LogoView(kLogoSide, kLogoCornerRadius, this);
  logo->setObjectName(QStringLiteral("Logo"));
  row->addWidget(logo, 0, Qt::AlignVCenter);
  row->addSpacing(4);

  auto* showButton = new ToolbarButton(QStringLiteral("Show"), false, [this] { setCollapsed(false); }, this);
  auto* hideButton = new ToolbarButton(QStringLiteral("Hide"), false, [this] { setCollapsed(true); }, this);
  auto* reconnectButton = new ToolbarButton(QStringLiteral("Reconnect"), false, [this] { reconnect(); }, this);
  auto* settingsButton = new ToolbarButton(QStringLiteral("Settings"), false, [this] { openSettings(); }, this);
  auto* endButton = new ToolbarButton(QStringLiteral("End Session"), true, [this] { endSession(); }, this);
  // Kept in a variable because it goes into two lists: it separates End Session and is hidden
  // along with it. The first divider stays in both states.
  QWidget* secondDivider = makeDivider(this);

  // The order here is the order on screen and in visibleItems(). The logo must stay first, because
  // it is already in the row and mid(1) below skips it.
  items_ = {logo, makeDivider(this), showButton, hideButton, reconnectButton, settingsButton, secondDivider, endButton};
  expandedOnly_ = {hideButton, reconnectButton, settingsButton, secondDivider, endButton};
  collapsedOnly_ = showButton;
  for (QWidget* item : items_.mid(1)) row->addWidget(item, 0, Qt::AlignVCenter);
  row->addStretch(1);  // the content keeps to the leading edge

  auto* shadow = new QGraphicsDropShadowEffect(this);
  // An alpha of 51 out of 255 is 20 percent black.
  shadow->setColor(QColor(0, 0, 0, 51));
  shadow->setBlurRadius(8);
  shadow->setOffset(0, 2);
  setGraphicsEffect(shadow);

  // Has to come after collapsedOnly_ and expandedOnly_ are filled, as it goes through both. Show
  // starts hidden.
  setCollapsed(false);
}

// Hidden widgets take no room in the layout, so when collapsed the logo, the first divider and
// Show stand side by side.
void RDPToolbarView::setCollapsed(bool collapsed) {
  isCollapsed_ = collapsed;
  collapsedOnly_->setVisible(collapsed);
  for (QWidget* item : expandedOnly_) item->setVisible(!collapsed);
}

QStringList RDPToolbarView::visibleItems() const {
  QStringList names;
  for (QWidget* item : items_) {
    // isHidden() tells of the item's own state, whereas isVisible() would be false for all items
    // until the panel itself is shown.
    if (item->isHidden()) continue;
    if (auto* button = qobject_cast<ToolbarButton*>(item)) {
      names << button->text();
    } else {
      names << item->objectName();
    }
  }
  return names;
}

// Matches the exact button text and also finds buttons that are hidden at the moment; an unknown
// title gives nullptr.
ToolbarButton* RDPToolbarView::button(const QString& title) const {
  for (QWidget* item : items_) {
    auto* candidate = qobject_cast<ToolbarButton*>(item);
    if (candidate != nullptr && candidate->text() == title) return candidate;
  }
  return nullptr;
}

void RDPToolbarView::paintEvent(QPaintEvent*) {
  // A translucent backdrop in the window colour stands in for the platform's
  // blurred material, which Qt Widgets does not offer.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor material = palette().color(QPalette::Window);
  material.setAlphaF(0.85f);
  painter.fillPath(barShape(), material);
}

QPainterPath RDPToolbarView::barShape() const {
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kBarCornerRadius, kBarCornerRadius);
  return shape;
}

// Ends the session but leaves the toolbar's dismissal out, unlike endSession(). The window is
// looked up only after the home notification is posted, and bringForward() also shows one that is
// hidden or minimized, which activateApplication() does not.
void RDPToolbarView::reconnect() {
  rdpManager_->disconnect();
  toolbar::ApplicationWindows::activateApplication();
  platform::NotificationHub::shared().postShowHome();
  if (QWidget* window = toolbar::ApplicationWindows::first()) toolbar::ApplicationWindows::bringForward(window);
}

// Activates the main window only if it is visible, then leaves opening the settings to whoever
// receives the notification.
void RDPToolbarView::openSettings() {
  toolbar::ApplicationWindows::activateApplication();
  platform::NotificationHub::shared().postOpenSettings();
}

void RDPToolbarView::endSession() {
  rdpManager_->disconnect();
  RDPToolbarWindowController::dismiss();
}
