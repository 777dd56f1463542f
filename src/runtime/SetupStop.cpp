/*
 * Keeps one process-wide atomic flag, so a stop set on one thread is seen by passes running on
 * others.
 */
#include "runtime/SetupStop.h"

#include <atomic>

namespace OskuBundledRuntime {

namespace {

std::atomic<bool>& stopped() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace

void stopSetupPasses() { stopped().store(true); }

bool setupPassesStopped() { return stopped().load(); }

void resumeSetupPassesForTests() { stopped().store(false); }

}  // namespace OskuBundledRuntime
