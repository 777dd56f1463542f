#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class GIFView;
class QStackedLayout;
class RDPManager;

// The launcher screen: credentials, server choice, options, news, status and
// Launch, with the launch animation laid over it while the manager asks for it.
// It keeps no state of its own: every control is bound to the manager.
class SessionLauncherView : public QWidget {
  Q_OBJECT
 public:
  explicit SessionLauncherView(std::shared_ptr<RDPManager> rdpManager, QWidget* parent = nullptr);

  // Launch and Ctrl+Return: launches when the display server application is
  // installed, otherwise offers to download it.
  void handleLaunch();

 private:
  void downloadXQuartz();
  void showLaunchOverlay(bool shown);
  QWidget* makeContent();
  QWidget* makeSections(QWidget* parent);
  QWidget* makeCredentialsRow(QWidget* parent);
  QWidget* makeOptionsRow(QWidget* parent);
  QWidget* makeNewsSection(QWidget* parent);

  std::shared_ptr<RDPManager> rdpManager_;
  QStackedLayout* layers_;
  QWidget* content_;
  QPointer<GIFView> overlay_;
};
