#pragma once

// What a user can reach on a screen: every control that can be operated
// lies inside the visible part of its window or of the scroll area that
// holds it (so it can be scrolled into view), and none is squeezed below the
// size it needs.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

namespace uichecks {

inline QString describe(const QWidget* widget) {
  const QString name = widget->objectName();
  return QString::fromLatin1(widget->metaObject()->className()) +
         (name.isEmpty() ? QString() : QStringLiteral(" \"") + name + u'"');
}

// A control the user operates with mouse or keyboard.
inline bool isControl(const QWidget* widget) {
  if (widget->isWindow() || qobject_cast<const QScrollBar*>(widget) != nullptr) return false;
  if (qobject_cast<const QAbstractScrollArea*>(widget) != nullptr && qobject_cast<const QListView*>(widget) == nullptr) {
    return false;
  }
  // The parts of a combo box are the combo box.
  for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (qobject_cast<const QComboBox*>(up) != nullptr) return false;
  }
  return qobject_cast<const QAbstractButton*>(widget) != nullptr || qobject_cast<const QComboBox*>(widget) != nullptr ||
         qobject_cast<const QLineEdit*>(widget) != nullptr || (widget->focusPolicy() & Qt::TabFocus) != 0;
}

inline bool isViewportOf(const QWidget* candidate, const QAbstractScrollArea** area) {
  const auto* owner = qobject_cast<const QAbstractScrollArea*>(candidate->parentWidget());
  if (owner == nullptr || owner->viewport() != candidate) return false;
  *area = owner;
  return true;
}

// Why control cannot be reached inside window; empty when it can.
inline QString reachProblem(const QWidget* control, const QWidget* window) {
  if (control->width() + 1 < control->minimumSizeHint().width() ||
      control->height() + 1 < control->minimumSizeHint().height()) {
    return QStringLiteral("squeezed to %1x%2, needs %3x%4")
        .arg(control->width())
        .arg(control->height())
        .arg(control->minimumSizeHint().width())
        .arg(control->minimumSizeHint().height());
  }
  QRect rect = control->rect();
  const QWidget* child = control;
  for (const QWidget* parent = control->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
    rect.translate(child->pos());
    const QAbstractScrollArea* area = nullptr;
    if (isViewportOf(parent, &area)) {
      // Inside a scroll area: the whole content can be scrolled to, as far as
      // its scroll bars reach. Beyond the viewport without a bar is cut off.
      const QRect content(QPoint(0, 0), child->size());
      if (!content.contains(rect.translated(-child->pos()))) return QStringLiteral("outside its scroll content");
      const bool wide = child->width() > parent->width();
      const bool tall = child->height() > parent->height();
      if (wide && !area->horizontalScrollBar()->isVisible()) {
        return QStringLiteral("scroll content %1 px wider than its area, which cannot scroll sideways")
            .arg(child->width() - parent->width());
      }
      if (tall && !area->verticalScrollBar()->isVisible()) {
        return QStringLiteral("scroll content taller than its area, which cannot scroll");
      }
      // From here on, what counts is that the viewport itself is visible.
      rect = parent->rect();
    } else if (!parent->rect().contains(rect)) {
      return QStringLiteral("cut off by %1 (%2,%3 %4x%5 not inside %6x%7)")
          .arg(describe(parent))
          .arg(rect.x())
          .arg(rect.y())
          .arg(rect.width())
          .arg(rect.height())
          .arg(parent->width())
          .arg(parent->height());
    }
    if (parent == window) return {};
    child = parent;
  }
  return QStringLiteral("not inside the window");
}

// Every shown control of window that cannot be reached, with the reason.
inline QStringList unreachableControls(const QWidget* window) {
  QStringList problems;
  for (const QWidget* widget : window->findChildren<QWidget*>()) {
    if (!isControl(widget) || !widget->isVisibleTo(window)) continue;
    const QString problem = reachProblem(widget, window);
    if (!problem.isEmpty()) problems << describe(widget) + QStringLiteral(": ") + problem;
  }
  return problems;
}

// Every shown control of window.
inline QStringList shownControls(const QWidget* window) {
  QStringList names;
  for (const QWidget* widget : window->findChildren<QWidget*>()) {
    if (isControl(widget) && widget->isVisibleTo(window)) names << describe(widget);
  }
  return names;
}

}  // namespace uichecks
