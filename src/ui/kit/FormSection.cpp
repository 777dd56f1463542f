/*
 * Stacks an optional header over a framed card and fills the card row by row. Both ways of adding
 * a row end in the same method, which sets the divider and padding, and each widget handed in is
 * reparented into the card and so deleted with the section.
 */
#include "ui/kit/FormSection.h"

#include "ui/kit/Style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ui {

FormSection::FormSection(const QString& header, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  if (!header.isEmpty()) {
    auto* title = new QLabel(header, this);
    title->setObjectName(QStringLiteral("sectionHeader"));
    Style::setTextStyle(title, Style::TextStyle::callout, true);
    title->setContentsMargins(10, 0, 0, 0);
    column->addWidget(title);
  }
  card_ = new QFrame(this);
  card_->setObjectName(QStringLiteral("sectionCard"));
  // The id selector keeps the border and background off the widgets inside the card.
  card_->setStyleSheet(QStringLiteral("#sectionCard { background-color: palette(base); border: 1px solid palette(mid);"
                                      " border-radius: 8px; }"));
  rows_ = new QVBoxLayout(card_);
  rows_->setContentsMargins(12, 4, 12, 4);
  rows_->setSpacing(0);
  column->addWidget(card_);
}

void FormSection::addRow(QWidget* row) {
  // A divider goes before each row but the first, so three rows make five entries in the layout.
  if (rows_->count() > 0) rows_->addWidget(Style::divider(card_));
  auto* holder = new QWidget(card_);
  auto* line = new QHBoxLayout(holder);
  line->setContentsMargins(0, 6, 0, 6);
  row->setParent(holder);
  line->addWidget(row);
  rows_->addWidget(holder);
}

void FormSection::addRow(const QString& label, QWidget* control) {
  auto* row = new QWidget(card_);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  auto* caption = new QLabel(label, row);
  // An ampersand in the label marks a shortcut key that moves the focus to the control.
  caption->setBuddy(control);
  line->addWidget(caption);
  line->addStretch(1);
  control->setParent(row);
  line->addWidget(control);
  addRow(row);
}

}  // namespace ui
