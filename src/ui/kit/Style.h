#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QString>

class QAbstractButton;
class QFrame;
class QWidget;

// The look shared by every screen: text styles, colour roles and the icons
// that stand for the symbols the screens name. Sizes are device-independent
// pixels; fonts are relative to the application font so the user's font
// setting scales every screen alike.
namespace ui::Style {

enum class TextStyle { body, title, title2, subheadline, callout, caption, caption2 };

// The application font at the style's relative size.
QFont font(TextStyle style, bool bold = false);
// Sets a widget's font to the style.
void setTextStyle(QWidget* widget, TextStyle style, bool bold = false);

// Secondary text: the palette's placeholder-text colour.
QColor secondary(const QWidget* widget = nullptr);
QColor primary(const QWidget* widget = nullptr);
QColor orange();
QColor red();
QColor green();
QColor blue();
QColor gray();
// The ring that marks keyboard focus on the accent-filled buttons.
QColor focusRing();

// True when the name is one of the symbols the screens use.
bool hasSymbol(const QString& systemSymbol);

// The icon standing for a system symbol name ("play.fill", "lock", ...),
// from the freedesktop icon theme with a Qt standard icon as fallback, drawn
// in tint when one is given. An unknown name gives a null icon.
QIcon symbol(const QString& systemSymbol, const QColor& tint = QColor());
// The same, as a square pixmap of side device-independent pixels. A tinted
// symbol is empty rather than a filled square when no shape can be found.
QPixmap symbolPixmap(const QString& systemSymbol, int side, const QColor& tint = QColor(),
                     qreal devicePixelRatio = 1.0);

// Draws a widget's text (labels, button captions) in color.
void setTextColor(QWidget* widget, const QColor& color);
// Draws a widget's text in a role of the application palette, now and
// after every change of that palette.
void setTextRole(QWidget* widget, QPalette::ColorRole role);
// Secondary text: setTextRole with the placeholder-text role.
void setSecondaryText(QWidget* widget);

// The filled, accent-coloured look of a screen's main action.
void makeProminent(QAbstractButton* button);

// A thin horizontal line between the parts of a screen.
QFrame* divider(QWidget* parent = nullptr);

// Colour as a style-sheet value, "rgba(r, g, b, a)".
QString css(const QColor& color);

// Makes sure the freedesktop icon theme is in use; called once at start.
void installIconTheme();

}  // namespace ui::Style
