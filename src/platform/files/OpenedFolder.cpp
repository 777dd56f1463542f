/*
 * Holds a folder by its descriptor and reaches its entries through the *at calls. open settles the
 * presence once, and the lookups, reads and removals go to the system only when it is present and
 * the name is a plain one. The object owns its descriptor: moves hand it over and the destructor
 * closes it.
 */
#include "platform/files/OpenedFolder.h"

#include <QFile>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

EntryStatus statusFrom(const struct stat& info) {
  EntryStatus status;
  // Pipes and devices match no branch and keep the default kind, other.
  if (S_ISREG(info.st_mode)) {
    status.kind = EntryKind::regularFile;
  } else if (S_ISSOCK(info.st_mode)) {
    status.kind = EntryKind::socket;
  } else if (S_ISLNK(info.st_mode)) {
    status.kind = EntryKind::link;
  } else if (S_ISDIR(info.st_mode)) {
    status.kind = EntryKind::folder;
  }
  status.owner = info.st_uid;
  // The mask drops the file type: mode 041777 gives 01777, sticky and writable by all.
  status.permissions = info.st_mode & 07777;
  return status;
}

// Whether `name` is one entry of the folder itself, not a path through others.
bool isPlainName(const QString& name) {
  // A slash or ".." would let the name reach outside the held folder.
  return !name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".") && name != QLatin1String("..");
}

}  // namespace

// 0664 and 0646 pass, 0644 does not.
bool EntryStatus::othersMayWrite() const { return (permissions & (S_IWGRP | S_IWOTH)) != 0; }

bool EntryStatus::isSticky() const { return (permissions & S_ISVTX) != 0; }

quint32 effectiveUserId() { return ::geteuid(); }

OpenedFolder OpenedFolder::open(const QString& path) {
  OpenedFolder folder;
  const int descriptor =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) {
    // Other errors, such as a refused permission, leave the default unknown, since something may
    // be there.
    if (errno == ENOENT) folder.presence_ = Presence::absent;
    return folder;
  }
  // Stored before fstat, so the destructor closes it even when that call fails.
  folder.descriptor_ = descriptor;
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return folder;
  folder.status_ = statusFrom(info);
  folder.presence_ = Presence::present;
  return folder;
}

// The source is left with -1 and unknown, so its destructor closes nothing and it refuses further
// work.
OpenedFolder::OpenedFolder(OpenedFolder&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      presence_(std::exchange(other.presence_, Presence::unknown)),
      status_(other.status_) {}

OpenedFolder& OpenedFolder::operator=(OpenedFolder&& other) noexcept {
  // Without this check a self-move would close the descriptor that the object is to keep.
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    presence_ = std::exchange(other.presence_, Presence::unknown);
    status_ = other.status_;
  }
  return *this;
}

OpenedFolder::~OpenedFolder() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

EntryLookup OpenedFolder::entry(const QString& name) const {
  // Absence of the folder outranks a bad name: "a/b" is absent in an absent folder but unknown in
  // a present one.
  if (presence_ != Presence::present || !isPlainName(name)) return {presence_ == Presence::absent ? Presence::absent : Presence::unknown, {}};
  struct stat info {};
  if (::fstatat(descriptor_, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    return {Presence::present, statusFrom(info)};
  }
  return {errno == ENOENT ? Presence::absent : Presence::unknown, {}};
}

std::optional<QByteArray> OpenedFolder::readStart(const QString& name, qint64 limit) const {
  if (presence_ != Presence::present || !isPlainName(name) || limit < 0) return std::nullopt;
  // Not blocking: a pipe put at the name must not hold the caller.
  const int file = ::openat(descriptor_, QFile::encodeName(name).constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  std::optional<QByteArray> content;
  struct stat info {};
  // The type is taken from the open descriptor, so the file checked is the very one that is read.
  if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode)) {
    // The full limit is allocated up front, however small the file is.
    QByteArray buffer(static_cast<qsizetype>(limit), '\0');
    qsizetype filled = 0;
    bool failed = false;
    while (filled < buffer.size()) {
      const ssize_t count = ::read(file, buffer.data() + filled, static_cast<size_t>(buffer.size() - filled));
      // A read broken off by a signal is repeated and does not count as a failure.
      if (count < 0 && errno == EINTR) continue;
      failed = count < 0;
      if (count <= 0) break;
      filled += count;
    }
    buffer.truncate(filled);
    // An error discards what was already read, while an empty file or a limit of 0 gives an empty
    // array, not an absent one.
    if (!failed) content = buffer;
  }
  ::close(file);
  return content;
}

bool OpenedFolder::remove(const QString& name) const {
  if (presence_ != Presence::present || !isPlainName(name)) return false;
  // With flags 0 a folder is refused, and a link is removed itself, not its target. A name already
  // gone gives false.
  return ::unlinkat(descriptor_, QFile::encodeName(name).constData(), 0) == 0;
}

}  // namespace platform
