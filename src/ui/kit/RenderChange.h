#pragma once

class QEvent;
class QPainter;

namespace ui {

// True for the events after which pictures drawn ahead of time are stale:
// a change of screen (and with it of pixel density), of palette, style or
// icon theme, and the first show on a screen.
bool changesRendering(const QEvent* event);

// The pixel density of what painter draws on: a window's backing store, or
// an image a widget is rendered into, at whatever scale that has; fallback
// when the painter has no device.
double paintDensity(const QPainter& painter, double fallback = 1.0);

}  // namespace ui
