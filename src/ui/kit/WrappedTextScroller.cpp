#include "ui/kit/WrappedTextScroller.h"

#include <QResizeEvent>
#include <QScrollBar>

namespace ui {

namespace {

// Width assumed before the first layout pass gives the real one.
constexpr int kFirstGuessWidth = 360;

}  // namespace

WrappedTextScroller::WrappedTextScroller(QWidget* content, int maxHeight, QWidget* parent)
    : QScrollArea(parent), maxHeight_(maxHeight) {
  setObjectName(QStringLiteral("wrappedTextScroller"));
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setWidget(content);
  viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
}

int WrappedTextScroller::contentHeight() const {
  const QWidget* content = widget();
  if (content == nullptr) return 0;
  int width = viewport()->width();
  if (width <= 1 || !isVisible()) width = kFirstGuessWidth;
  const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
  return std::max(height, 0);
}

QSize WrappedTextScroller::sizeHint() const {
  return {kFirstGuessWidth, std::min(contentHeight(), maxHeight_)};
}

QSize WrappedTextScroller::minimumSizeHint() const { return {0, std::min(contentHeight(), maxHeight_)}; }

void WrappedTextScroller::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // The wrapped height depends on the width just given: ask for a new height.
  if (event->size().width() != event->oldSize().width()) updateGeometry();
}

}  // namespace ui
