#pragma once

#include <QPainterPath>
#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class RDPManager;
class ToolbarButton;

// The bar's content: the logo, a divider, and the commands "Hide",
// "Reconnect", "Settings", a second divider and "End Session"; folded, only
// the logo, the first divider and "Show". It keeps the session's manager alive
// while it exists.
class RDPToolbarView : public QWidget {
  Q_OBJECT
 public:
  explicit RDPToolbarView(std::shared_ptr<RDPManager> rdpManager, QWidget* parent = nullptr);

  bool isCollapsed() const { return isCollapsed_; }
  void setCollapsed(bool collapsed);

  // What the bar shows, left to right: "Logo", "Divider" and button captions.
  QStringList visibleItems() const;
  ToolbarButton* button(const QString& title) const;
  // The rounded bar the view paints, in its own coordinates.
  QPainterPath barShape() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void reconnect();
  void openSettings();
  void endSession();

  std::shared_ptr<RDPManager> rdpManager_;
  bool isCollapsed_ = false;
  QList<QWidget*> items_;                 // in layout order, owned by this widget
  QList<QWidget*> expandedOnly_;
  QWidget* collapsedOnly_ = nullptr;
};
