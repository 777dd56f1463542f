#include "ui/kit/ClampedText.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace ui {

namespace {

// Width used before the layout has given the widget one.
constexpr int kNaturalWidth = 320;

}  // namespace

ClampedText::ClampedText(const QString& text, int maxLines, QWidget* parent)
    : QLabel(parent), maxLines_(std::max(kNoLimit, maxLines)) {
  setTextFormat(Qt::PlainText);
  setText(text);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QStringList ClampedText::linesFor(int width) const {
  if (width <= 0) width = kNaturalWidth;
  const QFontMetrics metrics(font());
  QStringList lines;
  // Each paragraph wraps on its own; the lines run together until the limit.
  const QStringList paragraphs = text().split(QLatin1Char('\n'));
  for (qsizetype p = 0; p < paragraphs.size(); ++p) {
    QTextLayout layout(paragraphs[p], font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      if (maxLines_ != kNoLimit && lines.size() == maxLines_ - 1) {
        // The last line allowed takes the rest of the text, cut to fit; the
        // paragraphs left join it as one run.
        QString rest = paragraphs[p].mid(line.textStart());
        for (qsizetype q = p + 1; q < paragraphs.size(); ++q) rest += QLatin1Char(' ') + paragraphs[q];
        layout.endLayout();
        // Elided exactly when something does not fit.
        const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
        lines << shown;
        return lines;
      }
      lines << paragraphs[p].mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
  }
  return lines;
}

int ClampedText::heightForWidth(int width) const {
  return static_cast<int>(linesFor(width).size()) * QFontMetrics(font()).lineSpacing();
}

QSize ClampedText::sizeHint() const {
  // As wide as the longest paragraph on one line, up to the natural width.
  const QFontMetrics metrics(font());
  int widest = 0;
  for (const QString& paragraph : text().split(QLatin1Char('\n'))) {
    widest = std::max(widest, metrics.horizontalAdvance(paragraph) + 1);
  }
  const int width = std::min(kNaturalWidth, widest);
  return {width, heightForWidth(width)};
}

QSize ClampedText::minimumSizeHint() const { return {0, QFontMetrics(font()).lineSpacing()}; }

void ClampedText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  const QFontMetrics metrics(font());
  int top = 0;
  for (const QString& line : shownLines()) {
    painter.drawText(QRect(0, top, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
    top += metrics.lineSpacing();
  }
}

void ClampedText::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) updateGeometry();
  QLabel::changeEvent(event);
}

}  // namespace ui
