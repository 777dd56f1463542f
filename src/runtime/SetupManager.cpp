#include "runtime/SetupManager.h"

#include "platform/settings/UserDefaults.h"
#include "platform/threading/MainThread.h"

#include <QThreadPool>

#include <algorithm>

namespace {

constexpr const char* kSetupCompleteKey = "osku_setup_complete";

}  // namespace

std::shared_ptr<SetupManager> SetupManager::create() {
  return std::make_shared<SetupManager>(ConstructionToken{});
}

std::vector<SetupStepItem> SetupManager::initialSteps() {
  std::vector<SetupStepItem> items;
  for (SetupStep step : kAllSetupSteps) items.push_back({step, StepStatus::pending, {}});
  return items;
}

void SetupManager::run() {
  if (isRunning()) return;
  isRunning = true;
  hasFailed = false;
  isComplete = false;
  steps = initialSteps();
  // The pass begins on a later turn of the GUI thread's loop, as a task would.
  platform::runOnMainThread([self = shared_from_this()] { self->performSetup(); });
}

void SetupManager::performSetup() {
  setStep(SetupStep::prepareRuntime, StepStatus::running, {});
  // The pass blocks for up to minutes; it runs on a pool thread (a QThread, so
  // the processes it runs have an event dispatcher) and touches no field here.
  // The result travels back to the GUI thread together with the model, so the
  // model is also released there.
  QThreadPool::globalInstance()->start([self = shared_from_this()]() mutable {
    const OskuBundledRuntime::SetupResult result = OskuBundledRuntime::performSetup();
    platform::runOnMainThread([self = std::move(self), result] {
      self->finish(result);
      self->isRunning = false;
    });
  });
}

void SetupManager::finish(const OskuBundledRuntime::SetupResult& result) {
  if (const auto* failure = std::get_if<OskuBundledRuntime::SetupFailure>(&result)) {
    setStep(SetupStep::prepareRuntime, StepStatus::failed, {});
    setStep(SetupStep::startDisplay, StepStatus::pending, {});
    setStep(SetupStep::verifyClient, StepStatus::pending, {});
    fail(failure->text);
    return;
  }
  const auto mode = std::get<OskuBundledRuntime::SetupSuccess>(result).mode;
  setStep(SetupStep::prepareRuntime, StepStatus::done,
          mode == OskuBundledRuntime::Mode::system ? QStringLiteral("Using Mac XQuartz + FreeRDP")
                                                   : QStringLiteral("Inside Osku app"));
  setStep(SetupStep::startDisplay, StepStatus::done,
          QStringLiteral("Display ") + OskuBundledRuntime::display() + QStringLiteral(" ready"));
  setStep(SetupStep::verifyClient, StepStatus::done, OskuBundledRuntime::resolvedFreeRDPPath());
  setStep(SetupStep::done, StepStatus::done, {});
  platform::UserDefaults::setBool(QLatin1String(kSetupCompleteKey), true);
  isComplete = true;
}

void SetupManager::setStep(SetupStep step, StepStatus status, const QString& message) {
  std::vector<SetupStepItem> items = steps();
  const auto item = std::find_if(items.begin(), items.end(), [step](const auto& entry) { return entry.id == step; });
  if (item == items.end()) return;
  item->status = status;
  steps = items;
  item->message = message;
  steps = std::move(items);
}

void SetupManager::fail(const QString& text) {
  hasFailed = true;
  failureMessage = text;
  logger_.error(QStringLiteral("Setup failed: %1"), {platform::LogArg::pub(text)});
}
