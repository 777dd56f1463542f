#pragma once

#include <QScrollArea>

namespace ui {

// Holds a widget whose height follows its width (wrapped text) and is as tall
// as that widget needs at the width it gets, up to maxHeight; past that it
// scrolls vertically. Nothing of the text is ever cut off for good.
class WrappedTextScroller : public QScrollArea {
  Q_OBJECT
 public:
  WrappedTextScroller(QWidget* content, int maxHeight, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int contentHeight() const;

  int maxHeight_;
};

}  // namespace ui
