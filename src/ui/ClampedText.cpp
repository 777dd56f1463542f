#include "ui/ClampedText.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

namespace ui {

namespace {

// Width used before the layout has given the widget one.
constexpr int kNaturalWidth = 320;

}  // namespace

ClampedText::ClampedText(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), maxLines_(std::max(1, maxLines)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QStringList ClampedText::linesFor(int width) const {
  if (width <= 0) width = kNaturalWidth;
  const QFontMetrics metrics(font());
  QStringList lines;
  // Each paragraph wraps on its own; the lines run together until the limit.
  const QStringList paragraphs = text_.split(QLatin1Char('\n'));
  for (qsizetype p = 0; p < paragraphs.size(); ++p) {
    QTextLayout layout(paragraphs[p], font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      if (lines.size() == maxLines_ - 1) {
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

QSize ClampedText::sizeHint() const { return {kNaturalWidth, heightForWidth(kNaturalWidth)}; }

QSize ClampedText::minimumSizeHint() const { return {0, QFontMetrics(font()).lineSpacing()}; }

void ClampedText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  const QFontMetrics metrics(font());
  int top = 0;
  for (const QString& line : shownLines()) {
    painter.drawText(QRect(0, top, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
    top += metrics.lineSpacing();
  }
}

void ClampedText::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) updateGeometry();
  QWidget::changeEvent(event);
}

}  // namespace ui
