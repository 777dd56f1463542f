// A scroll area keeps the control that takes the keyboard focus in view, and
// a focused control inside it may still hold the focus when the area goes:
// the focus change its deletion makes must not reach the half-destroyed
// area (the sanitizer builds report the member call on it).
#include "ui/kit/ScrollFocus.h"

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ScrollFocus, AFocusedControlBelowTheViewIsScrolledToAndTheAreaGoesWithTheFocusInside) {
  auto window = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(window.get());
  auto* area = new QScrollArea(window.get());
  layout->addWidget(area);
  auto* content = new QWidget();
  auto* fields = new QVBoxLayout(content);
  QLineEdit* last = nullptr;
  for (int row = 0; row < 40; ++row) fields->addWidget(last = new QLineEdit(content));
  area->setWidget(content);
  ui::keepFocusInView(area);
  window->resize(300, 200);
  window->show();
  window->activateWindow();
  testsupport::pumpEvents(std::chrono::milliseconds(100));

  last->setFocus();
  testsupport::pumpEvents(std::chrono::milliseconds(100));
  ASSERT_EQ(QApplication::focusWidget(), last);
  EXPECT_EQ(area->verticalScrollBar()->value(), area->verticalScrollBar()->maximum()) << "the focused field is in view";

  delete area;  // the field still has the focus
}

}  // namespace
