// Launch: readiness, input checks, remembered settings, the launch overlay and
// the FreeRDP argument list.
#include "session/RDPManager.h"

QString RDPManager::resolvedServerIP() const {
  if (selectedServer().name == ServerEntry::kCustomName) {
    return customIP().isEmpty() ? QStringLiteral("<custom-server>") : customIP();
  }
  return selectedServer().ip.isEmpty() ? QStringLiteral("<server>") : selectedServer().ip;
}

// Filled in with the launch sequence.
void RDPManager::launch() {}
void RDPManager::beginLaunchOverlay() {}
void RDPManager::applyToolbarHandOver() {}
