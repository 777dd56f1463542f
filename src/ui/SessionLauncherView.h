#pragma once

#include <QWidget>

#include <memory>

class RDPManager;

// The launcher screen: credentials, server choice, options, news, status and Launch.
class SessionLauncherView : public QWidget {
  Q_OBJECT
 public:
  explicit SessionLauncherView(std::shared_ptr<RDPManager> rdpManager, QWidget* parent = nullptr);

 private:
  std::shared_ptr<RDPManager> rdpManager_;
};
