#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// One authorization of an X authority file: the protocol name (usually
// "MIT-MAGIC-COOKIE-1") and its secret data.
struct XAuthorization {
  QByteArray name;
  QByteArray data;
  bool operator==(const XAuthorization&) const = default;
};

// The authorization that Xlib would send to display `displayNumber` of this
// machine over its socket file: the first entry of the file at `path` for
// this host's name (or for any host) and for that display (or for any).
// Absent when the file is missing, unreadable or holds no such entry; a file
// cut short ends the search at the last whole entry.
std::optional<XAuthorization> localAuthorization(const QString& path, int displayNumber);

}  // namespace platform
