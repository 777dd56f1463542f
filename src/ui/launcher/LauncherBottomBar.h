#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class RDPManager;
class Spinner;
namespace ui {
class ElidedLabel;
class SymbolView;
}

// The launcher's bottom bar: the session's status dot and line, "Clear", and
// Launch, which shows a spinner and is disabled while a launch is under way.
class LauncherBottomBar : public QWidget {
  Q_OBJECT
 public:
  LauncherBottomBar(RDPManager& manager, std::function<void()> launch, QWidget* parent);

 private:
  void showConnecting(bool connecting, bool connected);
  void showDot(bool connecting, bool connected);

  QWidget* dot_;
  ui::ElidedLabel* status_;
  QPushButton* clear_;
  QPushButton* launch_;
  ui::SymbolView* launchIcon_;
  Spinner* launchSpinner_;
  QLabel* launchText_;
};
