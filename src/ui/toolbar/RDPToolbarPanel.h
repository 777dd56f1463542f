#pragma once

#include <QPointF>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <optional>

class PanelCloseButton;
class PanelShapeFollower;
class RDPManager;
class RDPToolbarView;

// The toolbar's window: frameless, translucent, above every other window and
// never given the keyboard, so clicking it leaves the focus in the session.
// Its own close control (object name "Close") sits above the bar. The user
// drags it by any part of it, the buttons included.
class RDPToolbarPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 480;
  static constexpr int kHeight = 80;

  explicit RDPToolbarPanel(std::shared_ptr<RDPManager> rdpManager);

  RDPToolbarView* view() const { return view_; }
  // What the panel paints opaquely enough to be seen, in its coordinates:
  // the bar and the close control, without the shadow margins.
  QRegion paintedRegion() const;
  // Whether the window is cut to paintedRegion() (no compositing manager).
  bool isShapedToContent() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void watchForDrags(QObject* object);

  RDPToolbarView* view_;
  PanelCloseButton* close_;
  PanelShapeFollower* shape_;
  // Qt (top-left, y down) screen positions at the last left-button press.
  std::optional<QPointF> dragStartMouseLocation_;
  std::optional<QPointF> dragStartPanelOrigin_;
};
