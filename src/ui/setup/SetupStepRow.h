#pragma once

#include "runtime/SetupManager.h"

#include <QWidget>

// One step of the setup wizard: its status icon, its title and, when it has
// one, its message cut to three lines. Faded while the step is pending.
class SetupStepRow : public QWidget {
  Q_OBJECT
 public:
  explicit SetupStepRow(const SetupStepItem& step, QWidget* parent = nullptr);

  const SetupStepItem& step() const { return step_; }

  static QString title(SetupStep step);

  static constexpr int kMessageLines = 3;
  // The wizard's small spinner: the regular 32 px one scaled to 0.7 about its centre.
  static constexpr int kSpinnerSide = 22;
  static constexpr qreal kPendingOpacity = 0.4;

 private:
  QWidget* makeStatusIcon();

  SetupStepItem step_;
};
