/*
 * Stands in for the session toolbar and counts the calls it gets in public fields that a test
 * reads directly.
 */
#pragma once

#include "session/manager/SessionToolbar.h"

namespace testsupport {

// A session toolbar that only records what the manager asks of it. Registers
// itself while it lives.
class RecordingSessionToolbar : public SessionToolbar {
 public:
  RecordingSessionToolbar() { SessionToolbar::registerToolbar(this); }
  ~RecordingSessionToolbar() override { SessionToolbar::registerToolbar(nullptr); }
  RecordingSessionToolbar(const RecordingSessionToolbar&) = delete;
  RecordingSessionToolbar& operator=(const RecordingSessionToolbar&) = delete;

  bool isShown() const override { return shown; }
  void show(const std::shared_ptr<RDPManager>&) override {
    // A repeated show is not counted: show, show, dismiss, show gives 2 shows and 1 dismissal.
    if (shown) return;
    shown = true;
    ++shows;
  }
  void prepare(const std::shared_ptr<RDPManager>& manager) override {
    ++preparations;
    preparedFor = manager;
  }
  void dismiss() override {
    shown = false;
    ++dismissals;
    preparedFor.reset();
  }

  bool shown = false;
  int shows = 0;
  int dismissals = 0;
  int preparations = 0;
  // Weak, so that this record does not keep a manager alive after its owner has let go.
  std::weak_ptr<RDPManager> preparedFor;
};

}  // namespace testsupport
