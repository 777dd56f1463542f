/*
 * Shows the setup wizard over a setup model and compares its footer, step rows and messages with
 * the model's state. Some tests run real passes on the machine the fixture prepares, where a held
 * display server keeps a pass running until a file is written. Others set the model's published
 * values by hand and need no pass. The view rebuilds on a later turn of the event loop, so the
 * Wizard helper processes events before it looks anything up. Showing the view starts a pass
 * unless the model has already failed, completed or is running, so those tests set a flag before
 * the first show.
 */
#include "runtime/RuntimeSetupSteps.h"
#include "ui/kit/ClampedText.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Style.h"
#include "ui/setup/SetupStepRow.h"
#include "ui/setup/SetupWizardView.h"

#include "support/RuntimeSetupFixture.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using namespace std::chrono_literals;

// The wizard in its own window, read by the object names of its parts.
class Wizard {
 public:
  // The completion callback captures this object and counts in it, so a Wizard has to stay where
  // it was built. A test that passes no model gets a fresh one of its own.
  explicit Wizard(std::shared_ptr<SetupManager> model = SetupManager::create())
      : view([this] { ++completions; }, nullptr, std::move(model)) {}

  SetupManager& model() const { return *view.manager(); }

  // The footer shown once the view has caught up with its model.
  QString footer() {
    settle();
    // Looks the names up in the same order of precedence that the view is expected to follow, and
    // gives an empty string when no footer exists.
    for (const char* name : {"footerFailed", "footerComplete", "footerRunning", "footerIdle"}) {
      if (view.findChild<QWidget*>(QLatin1String(name)) != nullptr) return QLatin1String(name);
    }
    return {};
  }
  QString footerText() { return label("footerText"); }
  QString label(const char* name) {
    settle();
    // A missing label reads as an empty text, so comparing with a non-empty expectation fails
    // cleanly without a crash.
    const auto* found = view.findChild<QLabel*>(QLatin1String(name));
    return found != nullptr ? found->text() : QString();
  }
  QPushButton* button(const char* name) {
    settle();
    return view.findChild<QPushButton*>(QLatin1String(name));
  }
  // The pointers are good until the view rebuilds its rows, so a test should fetch them again
  // after it changes the model.
  std::vector<SetupStepRow*> rows() {
    settle();
    std::vector<SetupStepRow*> found;
    for (SetupStepRow* row : view.findChildren<SetupStepRow*>()) found.push_back(row);
    // findChildren() follows the object tree and not the layout, so the rows are put in their
    // visible order by their top edge.
    std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    return found;
  }
  // Gives null for a step without a row, such as SetupStep::done, and also while the rows are not
  // built yet.
  SetupStepRow* row(SetupStep step) {
    for (SetupStepRow* candidate : rows()) {
      if (candidate->step().id == step) return candidate;
    }
    return nullptr;
  }

  // Runs the turn of the event loop on which the view rebuilds.
  void settle() { QCoreApplication::processEvents(); }

  // Also true at once when no pass was started, so call it only after something has set the model
  // running. It says nothing about success; the tests read the outcome separately.
  bool finishes() { return testsupport::waitUntil([&] { return !model().isRunning(); }, 60s); }

  // Declared before the view, so the counter exists before the callback that raises it is handed
  // over.
  int completions = 0;
  SetupWizardView view;
};

// The opacity a row is drawn with.
qreal opacityOf(const QWidget* row) {
  // A row without an effect gives a null pointer here, which counts as fully opaque.
  const auto* fade = qobject_cast<const QGraphicsOpacityEffect*>(row->graphicsEffect());
  return fade != nullptr ? fade->opacity() : 1.0;
}

QString statusIconOf(const SetupStepRow* row) {
  // A running step is recognised by its spinner, before the icon is considered. Otherwise the
  // accessible name of the label inside "statusIcon" tells the states apart, so that holder has to
  // exist in a row without a spinner.
  if (row->findChild<Spinner*>() != nullptr) return QStringLiteral("spinner");
  const auto* icon = row->findChild<QWidget*>(QStringLiteral("statusIcon"))->findChild<QLabel*>();
  return icon != nullptr ? icon->accessibleName() : QString();
}

// Every pass runs on a machine in a temporary folder: without tools it fails.
class SetupWizardViewTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A successful pass leaves its display server running as a process of its own. It is stopped
    // here so that it does not reach into the next test.
    if (const auto server = OskuBundledRuntime::xServerProcessId()) testsupport::stopProcess(*server);
  }

  testsupport::RuntimeSetupFixture fixture;
};

TEST_F(SetupWizardViewTest, OpeningStartsThePassAndShowsItRunning) {
  fixture.addResourceClient();
  // The held server keeps the pass from finishing until the returned path is written, so the
  // running state can be examined without a race.
  const QString goAhead = fixture.addHeldResourceDisplayServer();
  Wizard wizard;
  EXPECT_FALSE(wizard.model().isRunning());
  // Building the wizard starts nothing; it is show() below that does.
  EXPECT_EQ(wizard.footer(), QStringLiteral("footerIdle"));

  wizard.view.show();
  EXPECT_TRUE(wizard.model().isRunning()) << "no click is needed to start";
  // The model reports running before its first step does, so the step's own status is waited for.
  ASSERT_TRUE(testsupport::waitUntil([&] {
    SetupStepRow* first = wizard.row(SetupStep::prepareRuntime);
    return first != nullptr && first->step().status == StepStatus::running;
  }));

  EXPECT_EQ(wizard.footer(), QStringLiteral("footerRunning"));
  EXPECT_EQ(wizard.footerText(), QStringLiteral(u"Setup in progress\u2026"));
  EXPECT_NE(wizard.view.findChild<QWidget*>(QStringLiteral("footerRunning"))->findChild<Spinner*>(), nullptr);

  const auto rows = wizard.rows();
  ASSERT_EQ(rows.size(), 3u) << "the last step has no row";
  EXPECT_EQ(statusIconOf(rows[0]), QStringLiteral("spinner"));
  EXPECT_DOUBLE_EQ(opacityOf(rows[0]), 1.0);
  for (const SetupStepRow* pending : {rows[1], rows[2]}) {
    // A step that has not begun is marked twice: by its icon and by being drawn at 0.4 opacity.
    EXPECT_EQ(statusIconOf(pending), QStringLiteral("pending"));
    EXPECT_DOUBLE_EQ(opacityOf(pending), 0.4);
  }

  // An empty file is enough to let the held server go on.
  testsupport::writeFile(goAhead, {});
  ASSERT_TRUE(wizard.finishes());
  EXPECT_EQ(wizard.footer(), QStringLiteral("footerComplete"));
}

TEST_F(SetupWizardViewTest, FailedPassShowsTheWholeTextAndRetryStartsAgain) {
  Wizard wizard;
  wizard.view.show();
  // Nothing was added to the fixture, so this pass has no tools to find and ends in failure.
  ASSERT_TRUE(wizard.finishes());
  ASSERT_TRUE(wizard.model().hasFailed());

  EXPECT_EQ(wizard.footer(), QStringLiteral("footerFailed"));
  EXPECT_EQ(wizard.label("failureTitle"), QStringLiteral("Setup failed"));
  const auto* message = wizard.view.findChild<QLabel*>(QStringLiteral("failureMessage"));
  ASSERT_NE(message, nullptr);
  // Compared with the model's complete text, which holds several paragraphs, so a shortened or
  // single-line version would not match.
  EXPECT_EQ(message->text(), wizard.model().failureMessage()) << "the failure text is never cut";
  EXPECT_TRUE(message->text().contains(QStringLiteral("\n\n"))) << "several paragraphs";
  EXPECT_TRUE(message->wordWrap());

  const auto rows = wizard.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(statusIconOf(rows[0]), QStringLiteral("failed"));
  EXPECT_EQ(rows[0]->findChild<ui::ClampedText*>(), nullptr) << "the failed step has no message";
  EXPECT_DOUBLE_EQ(opacityOf(rows[0]), 1.0);
  EXPECT_DOUBLE_EQ(opacityOf(rows[1]), 0.4);
  EXPECT_DOUBLE_EQ(opacityOf(rows[2]), 0.4);

  // Retry after the tools were bundled: running at once with every row pending, then complete.
  fixture.addResourceClient();
  // Held again, so the second pass cannot complete before the state right after the click has been
  // checked.
  const QString goAhead = fixture.addHeldResourceDisplayServer();
  QPushButton* retry = wizard.button("retryButton");
  ASSERT_NE(retry, nullptr);
  QTest::mouseClick(retry, Qt::LeftButton);
  EXPECT_TRUE(wizard.model().isRunning());
  EXPECT_EQ(wizard.footer(), QStringLiteral("footerRunning"));
  const auto again = wizard.rows();
  ASSERT_EQ(again.size(), 3u);
  // Pending and spinner are both right at this point, because the new pass may have begun its
  // first step while events were processed. What must be gone is the result of the first pass.
  EXPECT_NE(statusIconOf(again[0]), QStringLiteral("failed")) << "the red cross goes at once";
  EXPECT_DOUBLE_EQ(opacityOf(again[1]), 0.4);
  EXPECT_DOUBLE_EQ(opacityOf(again[2]), 0.4);
  testsupport::writeFile(goAhead, {});
  ASSERT_TRUE(wizard.finishes());
  EXPECT_EQ(wizard.footer(), QStringLiteral("footerComplete"));
}

TEST_F(SetupWizardViewTest, SuccessfulPassShowsThreeChecksAndContinueCompletesOnce) {
  fixture.addResourceClient();
  fixture.addResourceDisplayServer();
  Wizard wizard;
  wizard.view.show();
  ASSERT_TRUE(wizard.finishes());

  const auto rows = wizard.rows();
  ASSERT_EQ(rows.size(), 3u);
  const QStringList titles{QStringLiteral("Preparing connection tools"), QStringLiteral("Starting display server"),
                           QStringLiteral("Verifying connection client")};
  // The messages stand in the order of the rows. The last one is a path built from the fixture's
  // install root, so it differs from run to run.
  const QStringList messages{QStringLiteral("Inside Osku app"), QStringLiteral("Display :10 ready"),
                             fixture.installedRoot() + QStringLiteral("/bin/xfreerdp")};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i]->findChild<QLabel*>(QStringLiteral("stepTitle"))->text(), titles[i]);
    const auto* message = rows[i]->findChild<ui::ClampedText*>(QStringLiteral("stepMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), messages[i]);
    EXPECT_EQ(statusIconOf(rows[i]), QStringLiteral("done"));
    EXPECT_DOUBLE_EQ(opacityOf(rows[i]), 1.0);
  }

  EXPECT_EQ(wizard.footer(), QStringLiteral("footerComplete"));
  EXPECT_EQ(wizard.footerText(), QStringLiteral("You can connect to a server now."));
  QPushButton* proceed = wizard.button("continueButton");
  ASSERT_NE(proceed, nullptr);
  EXPECT_EQ(proceed->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Return));
  // Clicked twice without fetching it anew, so the second click reaches the same button. The
  // counter staying at 1 shows that the wizard itself guards against a repeated completion.
  QTest::mouseClick(proceed, Qt::LeftButton);
  EXPECT_EQ(wizard.completions, 1);
  QTest::mouseClick(proceed, Qt::LeftButton);
  EXPECT_EQ(wizard.completions, 1) << "the wizard completes once";
}

TEST_F(SetupWizardViewTest, FailureTextCanBeSelectedAndCopiedWithTheKeyboard) {
  Wizard wizard;
  // The markup is there on purpose: shown as rich text, the tags would vanish from the label and
  // from the selection. Setting the failure before show() also keeps a pass from starting and
  // replacing this text.
  wizard.model().failureMessage = QStringLiteral("Setup failed to copy.\n\ninstall log: <b>cp</b> failed");
  wizard.model().hasFailed = true;
  wizard.view.show();
  wizard.settle();
  auto* message = wizard.view.findChild<QLabel*>(QStringLiteral("failureMessage"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->textFormat(), Qt::PlainText);
  EXPECT_TRUE(message->textInteractionFlags() & Qt::TextSelectableByMouse);
  message->setFocus();
  QTest::keyClick(message, Qt::Key_A, Qt::ControlModifier);
  // Paragraphs come out of a selection with the paragraph separator.
  EXPECT_EQ(message->selectedText().replace(QChar::ParagraphSeparator, u'\n'), wizard.model().failureMessage());
}

// Drives the model's published values directly, so each footer state can be
// shown without a pass.
using SetupWizardRulesTest = SetupWizardViewTest;

TEST_F(SetupWizardRulesTest, FooterFollowsTheFirstStateThatHolds) {
  // One combination of the model's flags and the footer it should give.
  struct Case {
    bool failed, complete, running;
    const char* footer;
  };
  // Several flags may hold together, and the first of failed, complete and running decides. With
  // failed off and the other two on, for example, the footer is the complete one.
  const Case cases[] = {
      {true, true, true, "footerFailed"},    {true, false, false, "footerFailed"},
      {false, true, true, "footerComplete"}, {false, true, false, "footerComplete"},
      {false, false, true, "footerRunning"}, {false, false, false, "footerIdle"},
  };
  // This wizard is not shown, so no pass can start and change the flags between the cases.
  Wizard wizard;
  for (const Case& state : cases) {
    SCOPED_TRACE(state.footer);
    wizard.model().hasFailed = state.failed;
    wizard.model().isComplete = state.complete;
    wizard.model().isRunning = state.running;
    // Read once after the three writes, so the view is judged on the finished combination and not
    // on the states in between.
    EXPECT_EQ(wizard.footer(), QLatin1String(state.footer));
  }
  // Relies on the last case having left every flag off, because the idle footer is the one with
  // this text.
  EXPECT_EQ(wizard.footerText(), QStringLiteral("Click Start to prepare connection tools."));
}

TEST_F(SetupWizardRulesTest, AppearingAfterAnOutcomeStartsNothing) {
  for (const char* flag : {"failed", "complete", "running"}) {
    SCOPED_TRACE(flag);
    // A new wizard for each flag, so an outcome set in one turn cannot hold back a pass in the
    // next.
    Wizard wizard;
    int runs = 0;
    const auto watch = wizard.model().steps.subscribe([&](const auto&) { ++runs; });
    // Compared through std::string, because comparing two character pointers would compare their
    // addresses and not their text.
    if (flag == std::string("failed")) wizard.model().hasFailed = true;
    if (flag == std::string("complete")) wizard.model().isComplete = true;
    if (flag == std::string("running")) wizard.model().isRunning = true;
    wizard.view.show();
    wizard.settle();
    EXPECT_EQ(runs, 1) << "only the subscription's first delivery: run() resets the steps";
  }
}

TEST_F(SetupWizardRulesTest, StartAndContinueAnswerControlReturn) {
  Wizard wizard;
  wizard.model().hasFailed = true;  // so that appearing does not start a pass
  wizard.view.show();
  wizard.view.activateWindow();
  // Qt matches a shortcut only in the active window, so the key presses below would have no effect
  // without this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard.view));

  // Clearing the flag now brings back the idle footer without a pass, since the view has already
  // appeared.
  wizard.model().hasFailed = false;
  ASSERT_EQ(wizard.footer(), QStringLiteral("footerIdle"));
  EXPECT_EQ(wizard.button("startSetupButton")->text(), QStringLiteral("Start Setup"));
  bool started = false;
  // Remembers that running was seen. The pass fails quickly without tools and could be over before
  // a poll of the flag itself notices it.
  const auto watch = wizard.model().isRunning.subscribe([&](bool running) { started = started || running; });
  // A shortcut presses the button and releases it a moment later, as a click.
  QTest::keyClick(&wizard.view, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(testsupport::waitUntil([&] { return started; }, 2s));
  ASSERT_TRUE(wizard.finishes());

  // The pass just run has failed, and failed outranks complete, so it has to be cleared before the
  // complete footer can show.
  wizard.model().hasFailed = false;
  wizard.model().isComplete = true;
  ASSERT_EQ(wizard.footer(), QStringLiteral("footerComplete"));
  QTest::keyClick(&wizard.view, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(testsupport::waitUntil([&] { return wizard.completions == 1; }, 2s));
  QTest::keyClick(&wizard.view, Qt::Key_Return, Qt::ControlModifier);
  // The second press would also take effect with a delay, so events are pumped for a while before
  // the count is taken as final.
  testsupport::pumpEvents(300ms);
  EXPECT_EQ(wizard.completions, 1);
}

TEST_F(SetupWizardRulesTest, RowsShowStatusTitleAndAMessageCutAtThreeLines) {
  const QString longMessage = QStringLiteral(
      "The connection client answered with a very long report that goes on and on about versions, paths, "
      "libraries, codecs and channels, far more than any row of a wizard can hold, so that only its first "
      "three lines can be read here while the rest of it, with every further word of the report, stays out "
      "of sight behind an ellipsis at the end of the third line of the row.");
  Wizard wizard;
  wizard.model().hasFailed = true;  // so that appearing does not start a pass
  wizard.view.show();
  // Replaces the whole list, with a different status for each step. The long message, the short
  // one and the empty one cover the three ways a row can show its text.
  wizard.model().steps = std::vector<SetupStepItem>{
      {SetupStep::prepareRuntime, StepStatus::skipped, QStringLiteral("Not needed")},
      {SetupStep::startDisplay, StepStatus::done, longMessage},
      {SetupStep::verifyClient, StepStatus::failed, QString()},
      {SetupStep::done, StepStatus::running, QStringLiteral("never shown")},
  };
  const auto rows = wizard.rows();
  ASSERT_EQ(rows.size(), 3u) << "the last step never has a row, whatever its status";

  const auto* skippedTitle = rows[0]->findChild<QLabel*>(QStringLiteral("stepTitle"));
  EXPECT_EQ(skippedTitle->text(), QStringLiteral("Preparing connection tools"));
  // A skipped title takes the secondary colour but the row stays at full opacity, which separates
  // it from a pending row.
  EXPECT_EQ(skippedTitle->palette().color(QPalette::WindowText), ui::Style::secondary(skippedTitle));
  EXPECT_EQ(statusIconOf(rows[0]), QStringLiteral("skipped"));
  EXPECT_DOUBLE_EQ(opacityOf(rows[0]), 1.0);
  const auto* doneTitle = rows[1]->findChild<QLabel*>(QStringLiteral("stepTitle"));
  EXPECT_EQ(doneTitle->palette().color(QPalette::WindowText), ui::Style::primary(doneTitle));

  const auto* cut = rows[1]->findChild<ui::ClampedText*>(QStringLiteral("stepMessage"));
  ASSERT_NE(cut, nullptr);
  const QStringList lines = cut->shownLines();
  ASSERT_EQ(lines.size(), 3);
  // The first line is followed by a space in the original text, so the break falls between words.
  EXPECT_TRUE(longMessage.startsWith(lines[0] + QLatin1Char(' ')));
  EXPECT_TRUE(lines[2].endsWith(QChar(0x2026))) << lines[2].toStdString();
  // The height is waited for because the layout may settle after the rows appear. With a line
  // spacing of 17, for example, the message must become 51 high.
  ASSERT_TRUE(testsupport::waitUntil([&] { return cut->height() == 3 * QFontMetrics(cut->font()).lineSpacing(); }, 2s))
      << cut->height() << " for a line spacing of " << QFontMetrics(cut->font()).lineSpacing();

  EXPECT_EQ(rows[0]->findChild<ui::ClampedText*>()->shownLines(), QStringList{QStringLiteral("Not needed")});
  EXPECT_EQ(rows[2]->findChild<ui::ClampedText*>(), nullptr) << "an empty message takes no line";
  EXPECT_EQ(statusIconOf(rows[2]), QStringLiteral("failed"));
}

}  // namespace
