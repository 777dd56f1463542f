#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

namespace platform {
class CompositingManagerProbe;
}
class RDPToolbarPanel;

// Keeps the toolbar panel clean on any X desktop. Its window is translucent:
// a compositing manager blends the shadow margins with what lies below, but
// without one those pixels are shown as stored, black. So while no
// compositing manager runs, the window is cut to what the panel paints (the
// bar and the close control); while one runs, the whole window is left to it.
// Checked as the panel shows and then every kCheckInterval while it is shown,
// so a compositor started or stopped during a session is followed. Off X11
// nothing is cut.
class PanelShapeFollower : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kCheckInterval{1000};

  explicit PanelShapeFollower(RDPToolbarPanel* panel);
  ~PanelShapeFollower() override;

  bool isShaped() const { return shaped_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();
  void applyShape();

  RDPToolbarPanel* panel_;
  std::unique_ptr<platform::CompositingManagerProbe> probe_;
  QTimer checks_;
  bool shaped_ = false;
};
