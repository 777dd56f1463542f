#pragma once

#include <QLabel>
#include <QStringList>

namespace ui {

// Plain text wrapped at word boundaries, and inside a word that is wider than
// the line, so no text ever asks for more width than it gets. With a limit of
// maxLines, the last shown line ends in an ellipsis when the text needs more.
// Its height follows its width.
class ClampedText : public QLabel {
  Q_OBJECT
 public:
  static constexpr int kNoLimit = 0;

  ClampedText(const QString& text, int maxLines, QWidget* parent = nullptr);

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

  int maxLines_;
};

}  // namespace ui
