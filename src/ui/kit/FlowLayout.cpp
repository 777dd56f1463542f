/*
 * Breaks items into rows and places them, with one routine doing both measuring and placing so
 * that the two cannot disagree. The height query runs it without touching the items, and
 * setGeometry runs it again to move them. Rows are formed first from the widths the items ask for;
 * only then is spare width shared out and each row's height taken. Empty items, such as hidden
 * widgets, take neither room nor spacing.
 */
#include "ui/kit/FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace ui {

namespace {

int itemHeight(const QLayoutItem* item, int width) {
  return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

}  // namespace

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, bool fillRows, QWidget* parent)
    : QLayout(parent), horizontalSpacing_(horizontalSpacing), verticalSpacing_(verticalSpacing), fillRows_(fillRows) {
  setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, though deleting a widget's item leaves the widget itself alone.
FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

// Ownership passes to the caller; an index out of range gives null, which also ends the
// destructor's loop.
QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  // The rectangle's height can be 0 because arrange reads only its position and width.
  return arrange(QRect(0, 0, width - margins.left() - margins.right(), 0), false) + margins.top() +
         margins.bottom();
}

QSize FlowLayout::minimumSize() const {
  // The widest single item: below that nothing helps.
  QSize size;
  for (const QLayoutItem* item : items_) {
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  }
  const QMargins margins = contentsMargins();
  return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const {
  // Everything on one row.
  int width = 0;
  int height = 0;
  int shown = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    width += item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
    ++shown;
  }
  width += std::max(0, shown - 1) * horizontalSpacing_;
  const QMargins margins = contentsMargins();
  return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect.marginsRemoved(contentsMargins()), true);
}

int FlowLayout::itemWidth(const QLayoutItem* item, int available) const {
  const int wanted = fillRows_ ? item->minimumSize().width() : item->sizeHint().width();
  // The cap comes last, so an item wider than the whole row is squeezed to it, even below its own
  // minimum.
  return std::min(std::max(wanted, item->minimumSize().width()), available);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
  const int available = std::max(0, rect.width());
  // Rows first, each item at the width it asks for.
  QList<QList<QLayoutItem*>> rows;
  int rowWidth = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const int width = itemWidth(item, available);
    // With 100 available, spacing 10 and widths 40, 40 and 30, the first two use 90; the third
    // would need 130 and opens a new row. The test for a width above 0 keeps a row that is still 0
    // wide from being broken.
    if (rows.isEmpty() || (rowWidth > 0 && rowWidth + horizontalSpacing_ + width > available)) {
      rows.append(QList<QLayoutItem*>());
      rowWidth = 0;
    }
    rowWidth += (rows.last().isEmpty() ? 0 : horizontalSpacing_) + width;
    rows.last().append(item);
  }

  int top = rect.top();
  for (const QList<QLayoutItem*>& row : rows) {
    QList<int> widths;
    int used = 0;
    for (QLayoutItem* item : row) {
      widths.append(itemWidth(item, available));
      used += widths.last();
    }
    if (fillRows_) {
      // The row's width is shared out evenly, as far as every minimum allows.
      const int room = available - horizontalSpacing_ * (static_cast<int>(row.size()) - 1);
      // Three items in 320 with spacing 10 have room for 300, so 100 each. A last row with a
      // single item is stretched to the full width.
      const int even = room / static_cast<int>(row.size());
      const bool evenFits = std::all_of(row.begin(), row.end(),
                                        [even](const QLayoutItem* item) { return item->minimumSize().width() <= even; });
      if (evenFits) {
        for (int& width : widths) width = even;
      } else {
        // When one minimum exceeds the even share, each item keeps its minimum and gets an equal
        // part of the rest: 140, 60 and 40 leave 60 of 300, so they become 160, 80 and 60.
        // Division rounds down, so a few pixels may stay free at the right.
        const int extra = std::max(0, room - used) / static_cast<int>(row.size());
        for (int& width : widths) width += extra;
      }
    }
    int left = rect.left();
    int rowHeight = 0;
    // Heights wait for the final widths, since an item that wraps gets lower as it gets wider. The
    // tallest item sets the row's height; the others keep their own and align at the top.
    for (qsizetype i = 0; i < row.size(); ++i) rowHeight = std::max(rowHeight, itemHeight(row[i], widths[i]));
    for (qsizetype i = 0; i < row.size(); ++i) {
      if (apply) row[i]->setGeometry(QRect(left, top, widths[i], itemHeight(row[i], widths[i])));
      left += widths[i] + horizontalSpacing_;
    }
    top += rowHeight + verticalSpacing_;
  }
  // Each row added a gap below itself; the last one has none.
  if (!rows.isEmpty()) top -= verticalSpacing_;
  return top - rect.top();
}

}  // namespace ui
