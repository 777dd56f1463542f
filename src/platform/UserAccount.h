#pragma once

#include <QString>

namespace platform {

// The login name of the user running the application.
QString loginName();

}  // namespace platform
