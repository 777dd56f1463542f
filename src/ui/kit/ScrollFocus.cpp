#include "ui/kit/ScrollFocus.h"

#include <QApplication>
#include <QScrollArea>

namespace ui {

void keepFocusInView(QScrollArea* area) {
  area->setFocusPolicy(Qt::NoFocus);
  // A focused control inside the area moves the focus as it is deleted, which
  // happens while the area's own destructor runs: by then the area is no
  // longer a QScrollArea (the cast answers nullptr), and it is left alone.
  QObject* const watched = area;
  QObject::connect(qApp, &QApplication::focusChanged, area, [watched](QWidget*, QWidget* now) {
    auto* const live = qobject_cast<QScrollArea*>(watched);
    if (live == nullptr || now == nullptr) return;
    QWidget* content = live->widget();
    if (content != nullptr && content->isAncestorOf(now)) live->ensureWidgetVisible(now);
  });
}

}  // namespace ui
