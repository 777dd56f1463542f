/*
 * Builds a plain widget, findable by its object name, without children.
 */
#include "ui/SupportView.h"

SupportView::SupportView(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("SupportView")); }
