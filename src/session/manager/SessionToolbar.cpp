/*
 * Keeps one process-wide toolbar pointer, null until registered; it owns nothing.
 */
#include "session/manager/SessionToolbar.h"

namespace {
SessionToolbar* gToolbar = nullptr;
}

SessionToolbar* SessionToolbar::registered() { return gToolbar; }

void SessionToolbar::registerToolbar(SessionToolbar* toolbar) { gToolbar = toolbar; }
