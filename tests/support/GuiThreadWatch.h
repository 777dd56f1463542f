#pragma once

#include <QObject>
#include <QTimer>

namespace testsupport {

// A precise 1 ms timer on the GUI thread that records the longest stretch
// between two of its ticks: in wall time, and in CPU time of the GUI thread
// itself. The CPU measure counts only work done on that thread, so a machine
// busy with other programs does not make it look stalled.
class GuiThreadWatch : public QObject {
 public:
  GuiThreadWatch();

  double longestWallGapMs() const { return longestWallMs_; }
  double longestBusyGapMs() const { return longestCpuMs_; }

 private:
  void tick();

  QTimer timer_;
  double lastWallMs_ = 0;
  double lastCpuMs_ = 0;
  double longestWallMs_ = 0;
  double longestCpuMs_ = 0;
};

}  // namespace testsupport
