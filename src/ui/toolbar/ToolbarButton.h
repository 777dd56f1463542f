#pragma once

#include <QPushButton>

#include <functional>

// One command of the session toolbar: a caption without bezel, red when the
// command is destructive, with a faint backdrop while the pointer is over it.
class ToolbarButton : public QPushButton {
  Q_OBJECT
 public:
  ToolbarButton(const QString& title, bool isDestructive, std::function<void()> action, QWidget* parent = nullptr);

  bool isDestructive() const { return isDestructive_; }
  bool isHovered() const { return isHovered_; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  QSize sizeHint() const override;

 private:
  bool isDestructive_;
  bool isHovered_ = false;
};
