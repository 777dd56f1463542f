#pragma once

#include <QWidget>

class QVBoxLayout;

namespace ui {

// One section of a grouped form: an optional header line above a rounded
// card whose rows are divided by thin lines.
class FormSection : public QWidget {
  Q_OBJECT
 public:
  explicit FormSection(const QString& header = QString(), QWidget* parent = nullptr);

  // Adds a row: a widget, or a label on the left with a control on the right.
  void addRow(QWidget* row);
  void addRow(const QString& label, QWidget* control);

 private:
  QWidget* card_;
  QVBoxLayout* rows_;
};

}  // namespace ui
