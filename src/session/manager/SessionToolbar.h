#pragma once

#include <memory>

class RDPManager;

// What the session manager needs of the floating session toolbar. The user
// interface registers its implementation at start-up; tests register their own.
class SessionToolbar {
 public:
  virtual ~SessionToolbar() = default;
  // True while a toolbar is shown (the toolbar controller's shared instance exists).
  virtual bool isShown() const = 0;
  // Shows the toolbar for manager; does nothing when one is shown already.
  virtual void show(const std::shared_ptr<RDPManager>& manager) = 0;
  // Builds the toolbar for manager ahead of its show, hidden, so that the
  // show itself only has to put it on screen; dismiss() drops it unshown.
  virtual void prepare(const std::shared_ptr<RDPManager>& manager) { (void)manager; }
  // Closes the toolbar (or drops a prepared one); harmless when there is none.
  virtual void dismiss() = 0;

  // The registered toolbar, or nullptr (then the session runs without one).
  static SessionToolbar* registered();
  static void registerToolbar(SessionToolbar* toolbar);
};
