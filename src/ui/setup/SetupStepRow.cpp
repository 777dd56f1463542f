/*
 * Draws one setup step as a row: a status icon on the left, the title and an optional message on
 * the right. The constructor builds the whole row from the step it is given, and the status
 * decides the icon, the title's colour and whether the row is faded. The step and status names
 * also go into the object name and a property, so a row can be found and its state read from
 * outside.
 */
#include "ui/setup/SetupStepRow.h"

#include "ui/kit/ClampedText.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Style.h"
#include "ui/kit/SymbolView.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Every status gets the same 22 pixel box, so titles line up from row to row. An 18 pixel icon
// centred in it has 2 pixels free on each side.
constexpr int kIconBox = 22;
constexpr int kIconSide = 18;
constexpr qreal kPendingDotOpacity = 0.3;

// There is no default case, so a compiler can warn when a new step is not handled. The final
// return covers values outside the enumeration.
const char* stepName(SetupStep step) {
  switch (step) {
    case SetupStep::prepareRuntime: return "prepareRuntime";
    case SetupStep::startDisplay: return "startDisplay";
    case SetupStep::verifyClient: return "verifyClient";
    case SetupStep::done: return "done";
  }
  return "unknown";
}

// The name serves both as the row's status property and as the icon's accessible name, so a change
// here alters what screen readers announce.
const char* statusName(StepStatus status) {
  switch (status) {
    case StepStatus::pending: return "pending";
    case StepStatus::running: return "running";
    case StepStatus::done: return "done";
    case StepStatus::failed: return "failed";
    case StepStatus::skipped: return "skipped";
  }
  return "unknown";
}

QPixmap pendingDot(qreal devicePixelRatio) {
  // Sized in device pixels: at a ratio of 2 the pixmap is 36 by 36. Setting the ratio before the
  // painter opens lets the drawing below keep using 18 by 18 logical units and still fill it
  // sharply.
  QPixmap dot(QSize(kIconSide, kIconSide) * devicePixelRatio);
  dot.setDevicePixelRatio(devicePixelRatio);
  // A new pixmap starts with undefined contents, so the corners around the dot must be cleared
  // first.
  dot.fill(Qt::transparent);
  QPainter painter(&dot);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor grey = ui::Style::gray();
  grey.setAlphaF(kPendingDotOpacity);
  painter.setPen(Qt::NoPen);
  painter.setBrush(grey);
  painter.drawEllipse(QRectF(0, 0, kIconSide, kIconSide));
  return dot;
}

}  // namespace

QString SetupStepRow::title(SetupStep step) {
  switch (step) {
    case SetupStep::prepareRuntime: return QStringLiteral("Preparing connection tools");
    case SetupStep::startDisplay: return QStringLiteral("Starting display server");
    case SetupStep::verifyClient: return QStringLiteral("Verifying connection client");
    case SetupStep::done: return QStringLiteral("Setup complete");
  }
  return {};
}

SetupStepRow::SetupStepRow(const SetupStepItem& step, QWidget* parent) : QWidget(parent), step_(step) {
  // For startDisplay this gives setupStepRow_startDisplay.
  setObjectName(QStringLiteral("setupStepRow_") + QLatin1String(stepName(step.id)));
  setProperty("status", QLatin1String(statusName(step.status)));

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(makeStatusIcon(), 0, Qt::AlignVCenter);

  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  auto* heading = new QLabel(title(step.id), this);
  heading->setObjectName(QStringLiteral("stepTitle"));
  ui::Style::setTextStyle(heading, ui::Style::TextStyle::callout);
  ui::Style::setTextRole(heading, step.status == StepStatus::skipped ? QPalette::PlaceholderText : QPalette::WindowText);
  column->addWidget(heading);
  // Without a message no label is added, so the row takes no space for an empty second line.
  if (!step.message.isEmpty()) {
    auto* message = new ui::ClampedText(step.message, kMessageLines, this);
    message->setObjectName(QStringLiteral("stepMessage"));
    ui::Style::setTextStyle(message, ui::Style::TextStyle::caption2);
    ui::Style::setSecondaryText(message);
    column->addWidget(message);
  }
  row->addLayout(column, 1);

  if (step.status == StepStatus::pending) {
    // The effect covers the whole row with its children, so the pending dot is faded twice: its
    // own 0.3 is multiplied by kPendingOpacity. The row takes ownership of the effect.
    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(kPendingOpacity);
    setGraphicsEffect(fade);
  }
}

QWidget* SetupStepRow::makeStatusIcon() {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("statusIcon"));
  box->setFixedSize(kIconBox, kIconBox);
  auto* centre = new QHBoxLayout(box);
  centre->setContentsMargins(0, 0, 0, 0);
  // A running step shows a spinner instead of a label, so it leaves before the icon code. The
  // running case in the switch below only keeps the list of statuses complete.
  if (step_.status == StepStatus::running) {
    centre->addWidget(new Spinner(kSpinnerSide, box), 0, Qt::AlignCenter);
    return box;
  }
  QLabel* icon = nullptr;
  switch (step_.status) {
    case StepStatus::pending:
      // The waiting state is a painted dot, while the other three icons are named symbols that
      // differ in shape as well as colour.
      icon = new QLabel(box);
      icon->setFixedSize(kIconSide, kIconSide);
      icon->setPixmap(pendingDot(devicePixelRatioF()));
      break;
    case StepStatus::done:
      icon = new ui::SymbolView(QStringLiteral("checkmark.circle.fill"), kIconSide, ui::Style::green(), box);
      break;
    case StepStatus::failed:
      icon = new ui::SymbolView(QStringLiteral("xmark.circle.fill"), kIconSide, ui::Style::red(), box);
      break;
    case StepStatus::skipped:
      icon = new ui::SymbolView(QStringLiteral("minus.circle.fill"), kIconSide, ui::Style::gray(), box);
      break;
    case StepStatus::running: return box;
  }
  // The icon has no text, so the status name is what assistive tools can read for it.
  icon->setAccessibleName(QLatin1String(statusName(step_.status)));
  centre->addWidget(icon, 0, Qt::AlignCenter);
  return box;
}
