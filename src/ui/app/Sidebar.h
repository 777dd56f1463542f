#pragma once

#include "platform/observing/Published.h"

#include <QWidget>

#include <optional>

class QListWidget;

// The main window's sidebar: the list of the three screens, bound to the
// window's selection, with the logo at its foot.
class Sidebar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinimumWidth = 180;
  static constexpr int kMaximumWidth = 200;
  static constexpr int kLogoSide = 160;

  Sidebar(platform::Published<std::optional<int>>& selectedTab, QWidget* parent = nullptr);

  QListWidget* list() const { return list_; }

 private:
  QListWidget* list_ = nullptr;
};
