#pragma once

#include "session/manager/RDPManager.h"
#include "support/TestEnvironment.h"
#include "support/launch/FakeFreeRDPRuntime.h"
#include "support/launch/RecordingSessionToolbar.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace testsupport {

// Everything a session test needs: a fresh home with a ready fake runtime, a
// loopback-only deployment, a recording toolbar, shortened session waits, and
// a manager whose status line and flags are recorded as they change.
class SessionHarness {
 public:
  SessionHarness();
  ~SessionHarness();
  SessionHarness(const SessionHarness&) = delete;
  SessionHarness& operator=(const SessionHarness&) = delete;

  // Makes the manager (after the test has set up the runtime as it wants).
  RDPManager& manager();
  // Fills in credentials and a custom address that pass every launch check.
  void fillValidInputs();

  // Runs the event loop until the manager's alert shows (or time runs out).
  bool waitForAlert(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Runs the event loop until the status line is, or from now on was, `text`.
  bool waitForStatus(const QString& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // True when `expected` occurs in the status history in this order (other
  // texts may come in between).
  bool statusSequenceContains(const QStringList& expected) const;
  // True when `expected` occurs in `lines` in this order, other lines between.
  static bool containsInOrder(const QStringList& lines, const QStringList& expected);

  IsolatedHome home;
  FakeFreeRDPRuntime runtime{home};
  RecordingSessionToolbar toolbar;
  QStringList statusHistory;
  bool everConnected = false;

  static inline const QString kUser = QStringLiteral("alice");
  static inline const QString kPassword = QStringLiteral("Sup3r-S3cret!");
  static inline const QString kSupportAddress = QStringLiteral("osku.test/support");

 private:
  std::shared_ptr<RDPManager> manager_;
  std::vector<platform::Subscription> subscriptions_;
};

}  // namespace testsupport
