#pragma once

#include <QObject>

#include <memory>

namespace ui {

// Work that keeps Osku running after its last main window has closed: a
// session that is still starting or running, a download that has not yet
// reported. Each piece holds a Hold while it runs; OskuApp quits once no
// window is shown and no hold is left. GUI thread only.
class WorkInFlight : public QObject {
  Q_OBJECT
 public:
  using Hold = std::shared_ptr<void>;

  static WorkInFlight& shared();

  // Keeps Osku running until the returned hold is dropped.
  [[nodiscard]] Hold hold();
  int count() const { return count_; }

 signals:
  // A hold was dropped.
  void released();

 private:
  WorkInFlight() = default;
  int count_ = 0;
};

}  // namespace ui
