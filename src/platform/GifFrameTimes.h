#pragma once

#include <QString>

namespace platform {

// Total frame time in seconds of the animation resourceName.type among the
// application's resources, or fallback when it cannot be read.
double animationDuration(const QString& resourceName, const QString& type, double fallback);

}  // namespace platform
