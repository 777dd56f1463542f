#include "support/demo/WindowFields.h"

#include <QMap>

#include <algorithm>

namespace testsupport {

// The text fields in a picture of a window: white boxes one line high. Each
// row's long white runs are grouped by their right end, which text typed or
// shown at the left does not move.
QList<QRect> textFields(const QImage& window) {
  constexpr int kMinWidth = 150, kMinHeight = 12, kMaxHeight = 40;
  QMap<int, QList<int>> rowsByRightEnd;  // right end -> rows
  QMap<int, int> leftmostByRightEnd;
  for (int y = 0; y < window.height(); ++y) {
    int runStart = -1;
    for (int x = 0; x <= window.width(); ++x) {
      const bool white = x < window.width() && window.pixelColor(x, y).lightness() >= 254;
      if (white && runStart < 0) runStart = x;
      if (!white && runStart >= 0) {
        if (x - runStart >= kMinWidth) {
          rowsByRightEnd[x - 1].append(y);
          leftmostByRightEnd[x - 1] = std::min(leftmostByRightEnd.value(x - 1, runStart), runStart);
        }
        runStart = -1;
      }
    }
  }
  QList<QRect> fields;
  for (auto it = rowsByRightEnd.cbegin(); it != rowsByRightEnd.cend(); ++it) {
    const QList<int>& rows = it.value();
    qsizetype first = 0;
    for (qsizetype i = 1; i <= rows.size(); ++i) {
      if (i < rows.size() && rows[i] == rows[i - 1] + 1) continue;
      const int height = rows[i - 1] - rows[first] + 1;
      if (height >= kMinHeight && height <= kMaxHeight) {
        const int left = leftmostByRightEnd.value(it.key());
        fields.append(QRect(QPoint(left, rows[first]), QPoint(it.key(), rows[i - 1])));
      }
      first = i;
    }
  }
  std::sort(fields.begin(), fields.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
  return fields;
}

// Where a user clicks into a field: near its right end, clear of any text.
QPoint clickPointOf(const QRect& field) { return QPoint(field.right() - 20, field.center().y()); }

}  // namespace testsupport
