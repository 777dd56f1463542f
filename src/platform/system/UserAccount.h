#pragma once

#include <QString>

#include <optional>

namespace platform {

// The login name of the user running the application.
QString loginName();

// The home folder that the account database gives for the user named
// userName; nullopt when there is no such user (or no home folder).
std::optional<QString> homeFolderOf(const QString& userName);

}  // namespace platform
