#pragma once

#include <QStringList>
#include <QWidget>

namespace ui {

// Wrapped text of at most maxLines lines: when the text needs more, the last
// shown line ends in an ellipsis. Its height follows its width.
class ClampedText : public QWidget {
  Q_OBJECT
 public:
  ClampedText(const QString& text, int maxLines, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  // The lines as drawn at the current width.
  QStringList shownLines() const { return linesFor(width()); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QStringList linesFor(int width) const;

  QString text_;
  int maxLines_;
};

}  // namespace ui
