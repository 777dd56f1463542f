#pragma once

#include <QString>

#include <optional>

namespace platform {

// A file as it is on disk now: its path, size and time of last change to the
// nanosecond. Two reads of a file that compare equal read the same content,
// as far as a writer that goes through the file system lets anyone know.
struct FileVersion {
  QString path;
  qint64 size = 0;
  qint64 modifiedNanoseconds = 0;

  // The version of the regular file at path; nothing when there is none.
  static std::optional<FileVersion> of(const QString& path);

  bool operator==(const FileVersion&) const = default;
  // One text naming this version, for caches keyed by text.
  QString key() const;
};

}  // namespace platform
