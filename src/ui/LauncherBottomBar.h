#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class RDPManager;
class Spinner;

// The launcher's bottom bar: the session's status dot and line, "Clear", and
// Launch, which shows a spinner and is disabled while a launch is under way.
class LauncherBottomBar : public QWidget {
  Q_OBJECT
 public:
  LauncherBottomBar(RDPManager& manager, std::function<void()> launch, QWidget* parent);

 private:
  void showConnecting(bool connecting);
  void showDot(bool connecting, bool connected);

  QWidget* dot_;
  QLabel* status_;
  QPushButton* clear_;
  QPushButton* launch_;
  QLabel* launchIcon_;
  Spinner* launchSpinner_;
  QLabel* launchText_;
};
