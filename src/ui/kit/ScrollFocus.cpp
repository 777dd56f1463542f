#include "ui/kit/ScrollFocus.h"

#include <QApplication>
#include <QScrollArea>

namespace ui {

void keepFocusInView(QScrollArea* area) {
  area->setFocusPolicy(Qt::NoFocus);
  QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
    QWidget* content = area->widget();
    if (now != nullptr && content != nullptr && content->isAncestorOf(now)) area->ensureWidgetVisible(now);
  });
}

}  // namespace ui
