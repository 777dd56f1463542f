#pragma once

#include <QColor>
#include <QString>

class QWidget;

// Small pieces the launcher's sections share.
namespace ui::launcher {

// Distances of the launcher's layout, in device-independent pixels.
inline constexpr int kMargin = 24;
inline constexpr int kSectionSpacing = 20;
inline constexpr int kLabelSpacing = 6;

// A section label: the symbol, then the text, in secondary caption type.
QWidget* sectionLabel(const QString& systemSymbol, const QString& text, QWidget* parent);

// A warning: the warning triangle and the text beside it, both in colour,
// the text in the smallest caption type, wrapped when it runs out of room.
// The text label is named textObjectName.
QWidget* warningLine(const QString& text, const QColor& colour, const QString& textObjectName, QWidget* parent);

// Shows or hides widget with a short fade. The first call for a widget sets
// its state at once; asking for the state it is already heading to does nothing.
void fadeVisible(QWidget* widget, bool visible);

}  // namespace ui::launcher
