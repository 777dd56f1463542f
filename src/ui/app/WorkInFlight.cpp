/*
 * Counts holds through the deleter of a shared_ptr to nothing, so copies count once.
 */
#include "ui/app/WorkInFlight.h"

namespace ui {

WorkInFlight& WorkInFlight::shared() {
  static WorkInFlight work;
  return work;
}

WorkInFlight::Hold WorkInFlight::hold() {
  ++count_;
  return Hold(nullptr, [this](void*) {
    // Lowered first, so a slot on the signal reads the new count.
    --count_;
    emit released();
  });
}

}  // namespace ui
