#pragma once

#include "session/manager/SessionToolbar.h"

// What the session manager sees of the toolbar: RDPToolbarWindowController
// behind the session layer's interface. The application registers it once at
// start-up with SessionToolbarBridge::registerWithSession().
class SessionToolbarBridge : public SessionToolbar {
 public:
  bool isShown() const override;
  void show(const std::shared_ptr<RDPManager>& manager) override;
  void prepare(const std::shared_ptr<RDPManager>& manager) override;
  void dismiss() override;

  // Registers the process-wide bridge with SessionToolbar::registerToolbar.
  static void registerWithSession();
};
