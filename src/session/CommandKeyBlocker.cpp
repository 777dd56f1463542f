#include "session/CommandKeyBlocker.h"

// Placeholder until the key grabs land.
CommandKeyBlocker& CommandKeyBlocker::shared() {
  static CommandKeyBlocker blocker;
  return blocker;
}

void CommandKeyBlocker::start() {}
void CommandKeyBlocker::stop() {}
bool CommandKeyBlocker::isActive() const { return active_; }
