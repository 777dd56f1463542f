#pragma once

#include <QLabel>

namespace ui {

// One line of plain text that ends in "…" when it is wider than the room it
// gets, with the whole text as its tooltip. It asks for no width of its own,
// so a long text never pushes its neighbours (or the window's columns) aside.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  void setText(const QString& text);
  // The text as drawn at the current width.
  QString shownText() const;

  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ui
