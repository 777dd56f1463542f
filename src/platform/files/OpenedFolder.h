#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

enum class Presence { absent, present, unknown };

enum class EntryKind { regularFile, socket, link, folder, other };

struct EntryStatus {
  EntryKind kind = EntryKind::other;
  quint32 owner = 0;        // the owning user's id
  quint32 permissions = 0;  // the permission bits of the mode, with the sticky and set-id bits

  bool othersMayWrite() const;  // the group or everyone may write to it
  bool isSticky() const;
};

struct EntryLookup {
  Presence presence = Presence::unknown;
  EntryStatus status;  // meaningful only when present
};

// The user id this process acts as: the owner of what it creates.
quint32 effectiveUserId();

// A folder held by an open descriptor. Its entries are looked up, read and
// removed relative to that descriptor, so a link put in place of the
// folder's path after it was opened redirects none of them; the folder's own
// path is opened without following a link at its last component.
class OpenedFolder {
 public:
  // A folder that could not be told from anything else: every lookup in it is unknown.
  OpenedFolder() = default;
  // Absent when nothing is at `path`; unknown when a link, anything but a
  // folder, or what cannot be opened is there.
  static OpenedFolder open(const QString& path);

  OpenedFolder(OpenedFolder&& other) noexcept;
  OpenedFolder& operator=(OpenedFolder&& other) noexcept;
  OpenedFolder(const OpenedFolder&) = delete;
  OpenedFolder& operator=(const OpenedFolder&) = delete;
  ~OpenedFolder();

  Presence presence() const { return presence_; }
  // The folder's own status, read from the descriptor; meaningful only when present.
  const EntryStatus& status() const { return status_; }

  // The entry `name` itself (a link is not followed). In an absent folder every entry is absent.
  EntryLookup entry(const QString& name) const;
  // Up to `limit` bytes from the start of `name` when it is a regular file
  // (never through a link).
  std::optional<QByteArray> readStart(const QString& name, qint64 limit) const;
  // Removes the entry `name` (not a folder); whether it is gone.
  bool remove(const QString& name) const;

 private:
  int descriptor_ = -1;
  Presence presence_ = Presence::unknown;
  EntryStatus status_;
};

}  // namespace platform
