#pragma once

#include <QPointF>
#include <QSizeF>

#include <memory>

class RDPManager;
class RDPToolbarPanel;

// The one session toolbar of the process: opens it over the desktop for a
// session, keeps it placed above the session window when that is one of
// ours (else centred near the top of the primary screen's available area),
// and closes it. All static, GUI thread only. Positions handed in and out are
// frame origins in y-up screen space (toolbar/ScreenSpace.h).
class RDPToolbarWindowController {
 public:
  // The controller of the open toolbar, or nullptr.
  static RDPToolbarWindowController* shared();

  // Opens the toolbar for manager unless one is open already; a panel
  // prepared for the same manager is the one that opens.
  static void show(const std::shared_ptr<RDPManager>& rdpManager);
  // Builds the panel for manager with its native window, hidden, so that a
  // later show() only maps it: a window's creation waits on the display
  // server, which is busiest just when a session connects.
  static void prepare(const std::shared_ptr<RDPManager>& rdpManager);
  // Closes the toolbar and ends its timer and observers, and drops a
  // prepared panel; harmless when closed.
  static void dismiss();
  // The panel prepare() built and show() has not yet taken, or nullptr; for tests.
  static RDPToolbarPanel* preparedPanel();
  // Records how far the user dragged the panel from its anchored position.
  static void noteManualDrag(QPointF newOrigin);
  // Moves the panel to its anchored position plus the drag offset.
  static void followRDPWindow();
  // Screens came, went or changed: the panel goes back to its starting place.
  static void screenParametersChanged();

  RDPToolbarPanel* window() const;

  // State the toolbar keeps between calls, for tests.
  static QSizeF manualOffset();
  static std::shared_ptr<RDPManager> managerRef();
  static int followTimerCount();
  static int observerCount();

  ~RDPToolbarWindowController();
  RDPToolbarWindowController(const RDPToolbarWindowController&) = delete;
  RDPToolbarWindowController& operator=(const RDPToolbarWindowController&) = delete;

  struct PanelDeleter {
    void operator()(RDPToolbarPanel* panel) const;
  };
  explicit RDPToolbarWindowController(std::unique_ptr<RDPToolbarPanel, PanelDeleter> panel);

 private:
  static void centerPanel(RDPToolbarPanel* panel, double width);

  std::unique_ptr<RDPToolbarPanel, PanelDeleter> panel_;
};
