// The default alert presenter: a window-modal message box that answers
// through its completion while the event loop keeps running.
#include "support/TestEnvironment.h"
#include "ui/app/AlertPresenter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

using testsupport::waitUntil;

class AlertPresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(400, 300);
    window.show();
  }
  // Searches the window's children by object name, so null means the window has no such box, or no
  // longer has one.
  QMessageBox* openBox() { return window.findChild<QMessageBox*>(QStringLiteral("alert")); }
  void present(const QStringList& buttons, int defaultIndex) {
    ui::AlertPresenter::current().present(&window, QStringLiteral("XQuartz Required"),
                                          QStringLiteral("Line one.\n\nLine two?"), buttons, defaultIndex,
                                          [this](int index) { chosen = index; });
  }

  QWidget window;
  // Empty until the completion runs, which tells an unanswered alert from one answered with index
  // 0.
  std::optional<int> chosen;
};

TEST_F(AlertPresenterTest, ShowsAWindowModalBoxAndReturnsAtOnce) {
  present({QStringLiteral("Download"), QStringLiteral("Cancel")}, 0);
  QMessageBox* box = openBox();
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(chosen.has_value()) << "present() does not wait for the answer";
  EXPECT_TRUE(waitUntil([&] { return box->isVisible(); }));
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  // The title argument becomes the box's main text, and the text argument its informative text.
  EXPECT_EQ(box->text(), QStringLiteral("XQuartz Required"));
  EXPECT_EQ(box->informativeText(), QStringLiteral("Line one.\n\nLine two?"));
  auto* download = box->findChild<QPushButton*>(QStringLiteral("alertButton0"));
  auto* cancel = box->findChild<QPushButton*>(QStringLiteral("alertButton1"));
  ASSERT_TRUE(download && cancel);
  EXPECT_EQ(download->text(), QStringLiteral("Download"));
  EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(box->defaultButton(), download);

  cancel->click();
  EXPECT_TRUE(waitUntil([&] { return chosen.has_value(); }));
  EXPECT_EQ(chosen, 1);
  EXPECT_TRUE(waitUntil([&] {
    // Flushes deleteLater() requests explicitly, as plain event processing outside a running event
    // loop can leave them pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return openBox() == nullptr;
  })) << "an answered box goes away";
}

TEST_F(AlertPresenterTest, ReturnChoosesTheDefaultAndEscapeTheOtherButton) {
  struct Case {
    QStringList buttons;
    int defaultIndex;
    int key;
    int expected;
  };
  // With Download and Cancel and default 0, Return gives 0 and Escape gives 1, the button that is
  // not the default. A lone OK leaves Escape no other button, so both keys give 0.
  const Case cases[] = {
      {{QStringLiteral("Download"), QStringLiteral("Cancel")}, 0, Qt::Key_Return, 0},
      {{QStringLiteral("Download"), QStringLiteral("Cancel")}, 0, Qt::Key_Escape, 1},
      {{ui::kOkButton}, 0, Qt::Key_Escape, 0},
      {{ui::kOkButton}, 0, Qt::Key_Return, 0},
  };
  for (const Case& item : cases) {
    // Without this the wait for an answer would be satisfied at once by the previous case's
    // choice.
    chosen.reset();
    present(item.buttons, item.defaultIndex);
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
    QKeyEvent press(QEvent::KeyPress, item.key, Qt::NoModifier);
    // Sent straight to the box, so the result does not depend on which window has keyboard focus.
    QApplication::sendEvent(box, &press);
    ASSERT_TRUE(waitUntil([&] { return chosen.has_value(); })) << item.key;
    EXPECT_EQ(chosen, item.expected) << item.buttons.join(u',').toStdString() << " key " << item.key;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The answered box has to be gone before the next round, because openBox() searches by name
    // and could return the old one.
    waitUntil([&] { return openBox() == nullptr; });
  }
}

}  // namespace
