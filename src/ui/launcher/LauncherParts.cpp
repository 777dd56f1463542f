/*
 * Provides the symbol-and-text rows and the fade that launcher sections share. The rows belong to
 * the parent passed in and size their symbol from the caption font, so it keeps pace with the
 * text. The fade remembers its goal in a dynamic property on the widget itself, so it needs no
 * object of its own between calls.
 */
#include "ui/launcher/LauncherParts.h"

#include "ui/kit/Style.h"
#include "ui/kit/SymbolView.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>

namespace ui::launcher {

namespace {

constexpr int kFadeMs = 180;
constexpr int kSymbolSpacing = 4;
// Holds the state a widget is heading to, not its present one: during a fade-out it is already
// false while the widget is still visible.
const char* const kFadeTarget = "oskuFadeTarget";

}  // namespace

QWidget* sectionLabel(const QString& systemSymbol, const QString& text, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kSymbolSpacing);

  const QFont font = Style::font(Style::TextStyle::caption);
  const int side = QFontMetrics(font).height();
  layout->addWidget(new SymbolView(systemSymbol, side, QPalette::PlaceholderText, row));

  auto* caption = new QLabel(text, row);
  caption->setFont(font);
  Style::setSecondaryText(caption);
  layout->addWidget(caption);
  layout->addStretch(1);
  return row;
}

QWidget* warningLine(const QString& text, const QColor& colour, const QString& textObjectName, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kSymbolSpacing);

  const int side = QFontMetrics(Style::font(Style::TextStyle::caption)).height();
  // Aligned to the top so that the triangle stays beside the first line when the text wraps.
  layout->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), side, colour, row), 0,
                    Qt::AlignTop);

  auto* label = new QLabel(text, row);
  label->setObjectName(textObjectName);
  label->setWordWrap(true);
  Style::setTextStyle(label, Style::TextStyle::caption2);
  Style::setTextColor(label, colour);
  layout->addWidget(label, 1);
  return row;
}

void fadeVisible(QWidget* widget, bool visible) {
  const QVariant target = widget->property(kFadeTarget);
  // Stored before the early returns, so that the next call compares with the newest request. The
  // old value was read first; an invalid one marks the first call.
  widget->setProperty(kFadeTarget, visible);
  if (!target.isValid()) {
    widget->setVisible(visible);
    return;
  }
  if (target.toBool() == visible) return;

  auto* effect = new QGraphicsOpacityEffect(widget);  // owned by widget; replaces a running fade
  const qreal from = visible ? 0.0 : 1.0;
  effect->setOpacity(from);
  // Installing an effect deletes the previous one, and with it the animation it owns. A fade-out
  // cut short by a fade-in therefore never reaches its finished handler and cannot hide the widget
  // afterwards.
  widget->setGraphicsEffect(effect);
  // Needed in both directions: a fade-in starts from a hidden widget, and a fade-out has to stay
  // visible for its 180 ms. The effect is already in place, so a fade-in is first painted at
  // opacity 0.
  widget->setVisible(true);
  auto* animation = new QPropertyAnimation(effect, "opacity", effect);
  animation->setDuration(kFadeMs);
  animation->setStartValue(from);
  animation->setEndValue(visible ? 1.0 : 0.0);
  QObject::connect(animation, &QPropertyAnimation::finished, widget, [widget, effect, visible] {
    widget->setVisible(visible);
    // Sharp drawing again, once the animation that owns this call has returned.
    QTimer::singleShot(0, effect, [widget, effect] {
      // The effect is the timer's context, so the call is dropped if a newer fade has deleted it
      // by then; the comparison leaves any other effect on the widget alone.
      if (widget->graphicsEffect() == effect) widget->setGraphicsEffect(nullptr);
    });
  });
  animation->start();
}

}  // namespace ui::launcher
