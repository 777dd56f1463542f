#include "platform/GifFrameTimes.h"

namespace platform {

// Placeholder until the GIF reader lands.
double animationDuration(const QString&, const QString&, double fallback) { return fallback; }

}  // namespace platform
