/*
 * Lays out the wizard as a fixed-size column of header, scrolling step list and footer, and keeps
 * the last two in step with the setup model. A change in the model reaches the view through
 * objectWillChange, which makes rebuildRows() and rebuildFooter() throw away their widgets and
 * build new ones from the model's current state. Control flows the other way through run(), called
 * on the first show or by a footer button, and through complete(), which reports to the owner
 * once.
 */
#include "ui/setup/SetupWizardView.h"

#include "ui/kit/Binding.h"
#include "ui/kit/DefaultActionKeys.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Style.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/WrappedTextScroller.h"
#include "ui/setup/SetupStepRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kHeaderSymbolSide = 40;
// The failure text may hold a whole install log; past this height it scrolls.
constexpr int kFailureTextMaxHeight = 96;

// The name becomes the object name, by which the label can be found with findChild(). It is read
// as Latin-1, so it has to stay plain ASCII or Latin-1 text.
QLabel* caption(const QString& text, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  ui::Style::setTextStyle(label, ui::Style::TextStyle::caption);
  ui::Style::setSecondaryText(label);
  return label;
}

QPushButton* prominentButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(name));
  ui::Style::makeProminent(button);
  return button;
}


}  // namespace

// The order matters: makeStepList() sets rows_ and the footer block sets footer_, and both rebuild
// functions use these pointers unchecked. They must therefore run only after the column is
// complete.
SetupWizardView::SetupWizardView(std::function<void()> onComplete, QWidget* parent,
                                 std::shared_ptr<SetupManager> manager)
    : QWidget(parent), manager_(std::move(manager)), onComplete_(std::move(onComplete)) {
  setObjectName(QStringLiteral("SetupWizardView"));
  setFixedSize(kWidth, kHeight);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(makeHeader());
  column->addWidget(ui::Style::divider(this));
  // The only stretch in the column, so the list takes whatever height the header, dividers and
  // footer leave of kHeight. A taller footer, such as a long failure text, makes the list shorter
  // rather than the wizard higher.
  column->addWidget(makeStepList(), 1);
  column->addWidget(ui::Style::divider(this));

  auto* footer = new QWidget(this);
  footer->setObjectName(QStringLiteral("setupFooter"));
  // This layout lives as long as the wizard and holds one content widget at a time, which
  // rebuildFooter() replaces.
  footer_ = new QHBoxLayout(footer);
  footer_->setContentsMargins(24, 16, 24, 16);
  column->addWidget(footer);

  rebuildRows();
  rebuildFooter();
  ui::rebuildOnChange(this, manager_->objectWillChange, [this] {
    rebuildRows();
    rebuildFooter();
  });
}

// Qt can send a show event more than once, for instance when a window is hidden and shown again.
// appeared_ lets only the first one start a run, and only if the model is still idle: a manager
// passed in that is already running, finished or failed is left as it is.
void SetupWizardView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (appeared_) return;
  appeared_ = true;
  // Every wizard brings a fresh model, so the pass starts as the wizard opens.
  if (!manager_->isComplete() && !manager_->isRunning() && !manager_->hasFailed()) manager_->run();
}

QWidget* SetupWizardView::makeHeader() {
  auto* header = new QWidget(this);
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(0, 32, 0, 24);
  column->setSpacing(8);

  auto* symbol = new ui::SymbolView(QStringLiteral("gearshape.2.fill"), kHeaderSymbolSide, ui::Style::blue(), header);
  symbol->setObjectName(QStringLiteral("setupSymbol"));
  symbol->setAccessibleName(QStringLiteral("Setup"));
  column->addWidget(symbol, 0, Qt::AlignHCenter);

  auto* title = new QLabel(QStringLiteral("Osku Setup"), header);
  title->setObjectName(QStringLiteral("setupTitle"));
  ui::Style::setTextStyle(title, ui::Style::TextStyle::title, true);
  column->addWidget(title, 0, Qt::AlignHCenter);

  auto* subtitle = new QLabel(QStringLiteral("Prepares FreeRDP and the display needed for remote desktop"), header);
  subtitle->setObjectName(QStringLiteral("setupSubtitle"));
  ui::Style::setTextStyle(subtitle, ui::Style::TextStyle::subheadline);
  ui::Style::setSecondaryText(subtitle);
  subtitle->setAlignment(Qt::AlignHCenter);
  subtitle->setWordWrap(true);
  // With 24 on either side, the text wraps within 540 - 48 = 492 pixels.
  subtitle->setContentsMargins(24, 0, 24, 0);
  column->addWidget(subtitle);
  return header;
}

QWidget* SetupWizardView::makeStepList() {
  auto* scroller = new QScrollArea(this);
  scroller->setObjectName(QStringLiteral("setupSteps"));
  scroller->setFrameShape(QFrame::NoFrame);
  // The list takes the width of the viewport, so rows have to fit it; with the horizontal bar off
  // there is no way to scroll sideways to anything wider.
  scroller->setWidgetResizable(true);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget(scroller);
  list->setAutoFillBackground(false);
  rows_ = new QVBoxLayout(list);
  rows_->setContentsMargins(24, 24, 24, 24);
  rows_->setSpacing(12);
  // The stretch pushes the rows to the top when they don't fill the list. It must stay the last
  // item, since rebuildRows() counts on exactly one item after the rows.
  rows_->addStretch(1);
  scroller->setWidget(list);
  scroller->viewport()->setAutoFillBackground(false);
  return scroller;
}

// Replaces every row, so a pointer to a SetupStepRow must not be kept across a change of the
// model.
void SetupWizardView::rebuildRows() {
  // Everything before the closing stretch is a row.
  while (rows_->count() > 1) {
    // takeAt() hands the layout item to the caller, and deleting the item does not delete its
    // widget, so both are deleted here. With three rows and the stretch, count() goes from 4 to 1
    // and the loop ends with the stretch in place.
    QLayoutItem* item = rows_->takeAt(0);
    delete item->widget();
    delete item;
  }
  // Counts only the rows inserted, not the steps seen, so a skipped step leaves no gap. Rows go in
  // at 0, 1, 2 and so on, each pushing the stretch one place further down.
  int position = 0;
  for (const SetupStepItem& step : manager_->steps()) {
    // Completion shows in the footer; the last step has no row.
    if (step.id == SetupStep::done) continue;
    auto* row = new SetupStepRow(step, rows_->parentWidget());
    rows_->insertWidget(position++, row);
    // Shown now rather than on the layout's next turn, so the new row and the
    // old one are never both missing from a drawn frame.
    if (isVisible()) row->show();
  }
}

void SetupWizardView::rebuildFooter() {
  // On the first call the pointer is null and the delete does nothing. Later it also takes the old
  // content out of footer_, as Qt drops a deleted widget from its layout.
  delete footerContent_;
  // The first state that holds wins: failure comes before completion and completion before
  // running. The idle footer is what remains when none of them holds.
  if (manager_->hasFailed()) {
    footerContent_ = makeFailedFooter();
  } else if (manager_->isComplete()) {
    footerContent_ = makeCompleteFooter();
  } else if (manager_->isRunning()) {
    footerContent_ = makeRunningFooter();
  } else {
    footerContent_ = makeIdleFooter();
  }
  footer_->addWidget(footerContent_);
  if (isVisible()) footerContent_->show();
}

// The message is read once, as the footer is built; a later text appears only through another
// rebuild.
QWidget* SetupWizardView::makeFailedFooter() {
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("footerFailed"));
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);

  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  auto* heading = new QLabel(QStringLiteral("Setup failed"), content);
  heading->setObjectName(QStringLiteral("failureTitle"));
  ui::Style::setTextStyle(heading, ui::Style::TextStyle::caption, true);
  ui::Style::setTextColor(heading, ui::Style::red());
  column->addWidget(heading);

  auto* message = new QLabel(manager_->failureMessage(), content);
  message->setObjectName(QStringLiteral("failureMessage"));
  // Without this QLabel guesses the format, and a log containing something like tags could be
  // shown as rich text with parts of it swallowed.
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The text (with its install log) is for the user to copy into a report.
  message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  message->setCursor(Qt::IBeamCursor);
  ui::Style::setTextStyle(message, ui::Style::TextStyle::caption2);
  ui::Style::setSecondaryText(message);
  column->addWidget(new ui::WrappedTextScroller(message, kFailureTextMaxHeight, content));
  // The text column gets all the spare width, and Retry keeps its own size at the right.
  row->addLayout(column, 1);

  auto* retry = prominentButton(QStringLiteral("Retry"), "retryButton", content);
  connect(retry, &QPushButton::clicked, this, [this] { manager_->run(); });
  row->addWidget(retry, 0, Qt::AlignVCenter);
  return content;
}

QWidget* SetupWizardView::makeCompleteFooter() {
  return makeActionFooter("footerComplete", QStringLiteral("You can connect to a server now."),
                          QStringLiteral("Continue"), "continueButton", [this] { complete(); });
}

// Has no button, so the footer offers no way to start a second run while one is going on.
QWidget* SetupWizardView::makeRunningFooter() {
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("footerRunning"));
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  // Uses the step rows' spinner size, so the footer's spinner matches the 22 pixels declared
  // there.
  row->addWidget(new Spinner(SetupStepRow::kSpinnerSide, content));
  row->addWidget(caption(QStringLiteral("Setup in progress\u2026"), "footerText", content));
  row->addStretch(1);
  return content;
}

QWidget* SetupWizardView::makeIdleFooter() {
  return makeActionFooter("footerIdle", QStringLiteral("Click Start to prepare connection tools."),
                          QStringLiteral("Start Setup"), "startSetupButton", [this] { manager_->run(); });
}

// Shared by the idle and complete footers, which differ only in names, texts and action.
QWidget* SetupWizardView::makeActionFooter(const char* name, const QString& text, const QString& buttonText,
                                           const char* buttonName, const std::function<void()>& action) {
  auto* content = new QWidget(this);
  content->setObjectName(QLatin1String(name));
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(caption(text, "footerText", content));
  row->addStretch(1);
  auto* button = prominentButton(buttonText, buttonName, content);
  ui::setDefaultActionKeys(button);
  // The connection keeps its own copy of the action, so the caller's temporary may go once this
  // returns. With the wizard as context, the action, which captures it, is not called after the
  // wizard is destroyed.
  connect(button, &QPushButton::clicked, this, action);
  row->addWidget(button);
  return content;
}

void SetupWizardView::complete() {
  // The sheet closes on the first activation; a second click or key press
  // before it is gone must not close it again.
  if (completed_) return;
  // Set before the callback, so that a repeated activation while the callback is still at work is
  // also ignored. It is never reset: one wizard completes at most once.
  completed_ = true;
  // An empty function is allowed and means nobody is told; calling it would throw
  // std::bad_function_call.
  if (onComplete_) onComplete_();
}
