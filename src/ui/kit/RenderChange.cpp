/*
 * Decides when prepared pictures must be redrawn, and at which pixel density a painter's target
 * needs them.
 */
#include "ui/kit/RenderChange.h"

#include <QEvent>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

namespace ui {

bool changesRendering(const QEvent* event) {
  switch (event->type()) {
    case QEvent::ScreenChangeInternal:
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::StyleChange:
    case QEvent::ThemeChange:
    case QEvent::Show: return true;
    default: return false;
  }
}

double paintDensity(const QPainter& painter, double fallback) {
  // The engine's device is asked because widget painting can be redirected, so painter.device()
  // may name the widget instead of the real target.
  const QPaintEngine* engine = painter.paintEngine();
  const QPaintDevice* device = engine != nullptr ? engine->paintDevice() : nullptr;
  return device != nullptr ? device->devicePixelRatioF() : fallback;
}

}  // namespace ui
