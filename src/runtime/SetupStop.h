#pragma once

// Osku is quitting: a setup pass must not keep the process alive. Once stopped,
// a running pass ends its shell commands and returns at its next step, and any
// later pass returns at once. Stopping is for the rest of the process's life.
namespace OskuBundledRuntime {

void stopSetupPasses();
bool setupPassesStopped();

// Tests only: passes may run again after a stop.
void resumeSetupPassesForTests();

}  // namespace OskuBundledRuntime
