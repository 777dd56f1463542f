#pragma once

#include "platform/logging/Log.h"
#include "platform/observing/Published.h"
#include "runtime/RuntimeSetup.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

enum class SetupStep { prepareRuntime = 0, startDisplay = 1, verifyClient = 2, done = 3 };

inline constexpr std::array<SetupStep, 4> kAllSetupSteps = {SetupStep::prepareRuntime, SetupStep::startDisplay,
                                                            SetupStep::verifyClient, SetupStep::done};

enum class StepStatus { pending, running, done, failed, skipped };

struct SetupStepItem {
  SetupStep id;
  StepStatus status = StepStatus::pending;
  QString message;

  friend bool operator==(const SetupStepItem&, const SetupStepItem&) = default;
};

// The model behind the setup wizard: runs one runtime setup pass off the GUI
// thread and presents its outcome as four steps and three flags. GUI thread
// only; each wizard creates its own. A running pass keeps its model alive.
class SetupManager : public std::enable_shared_from_this<SetupManager> {
  struct ConstructionToken {
    explicit ConstructionToken() = default;
  };

 public:
  // Every model is shared, since a running pass holds it.
  static std::shared_ptr<SetupManager> create();
  explicit SetupManager(ConstructionToken) {}
  SetupManager(const SetupManager&) = delete;
  SetupManager& operator=(const SetupManager&) = delete;

  platform::ChangeAnnouncer objectWillChange;
  platform::Published<std::vector<SetupStepItem>> steps{objectWillChange, initialSteps()};
  platform::Published<bool> isRunning{objectWillChange, false};
  platform::Published<bool> isComplete{objectWillChange, false};
  platform::Published<bool> hasFailed{objectWillChange, false};
  platform::Published<QString> failureMessage{objectWillChange};

  // Starts a pass and returns at once; ignored while a pass runs.
  void run();

 private:
  static std::vector<SetupStepItem> initialSteps();

  void performSetup();
  void finish(const OskuBundledRuntime::SetupResult& result);
  void setStep(SetupStep step, StepStatus status, const QString& message);
  void fail(const QString& text);

  platform::Logger logger_{"SetupWizard"};
};
