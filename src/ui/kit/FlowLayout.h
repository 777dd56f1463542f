#pragma once

#include <QLayout>
#include <QList>

namespace ui {

// Lays its items out left to right and starts a new row when the next item
// does not fit, so a row never asks for more width than it gets. With
// fillRows, the items of a row share its whole width (each gets at least
// its minimum); otherwise each keeps its preferred width. Its height follows
// its width.
class FlowLayout : public QLayout {
 public:
  FlowLayout(int horizontalSpacing, int verticalSpacing, bool fillRows, QWidget* parent = nullptr);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;

  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Places the items in rect (or only measures, when apply is false); the height used.
  int arrange(const QRect& rect, bool apply) const;
  int itemWidth(const QLayoutItem* item, int available) const;

  QList<QLayoutItem*> items_;
  int horizontalSpacing_;
  int verticalSpacing_;
  bool fillRows_;
};

}  // namespace ui
