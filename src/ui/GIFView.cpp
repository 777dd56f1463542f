#include "ui/GIFView.h"

#include "platform/GifFrameTimes.h"

GIFView::GIFView(const QString& gifName, QWidget* parent) : QWidget(parent), gifName_(gifName) {
  setObjectName(QStringLiteral("GIFView"));
}

double GIFView::duration(const QString& name, const QString& type, double fallback) {
  return platform::animationDuration(name, type, fallback);
}
