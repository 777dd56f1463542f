/*
 * Creates the single hub on first use; later calls return it.
 */
#include "platform/observing/NotificationHub.h"

namespace platform {

NotificationHub& NotificationHub::shared() {
  static NotificationHub hub;
  return hub;
}

}  // namespace platform
