/*
 * Picks the first entry of an X authority file that fits this host and a display number. The whole
 * file is loaded first, then a cursor takes a 16-bit family and four length-prefixed fields per
 * entry until one fits or the bytes run out. Every outcome but a match gives an absent result.
 */
#include "platform/desktop/XAuthority.h"

#include <QFile>

#include <unistd.h>

namespace platform {

namespace {

constexpr quint16 kFamilyLocal = 256;
constexpr quint16 kFamilyWild = 65535;
// Larger files are not X authority files worth reading.
constexpr qint64 kLargestFile = 1 << 20;

QByteArray thisHostName() {
  // The array is zeroed and its last byte withheld from gethostname, so even a name cut to fit
  // ends in a null.
  char name[256] = {};
  if (::gethostname(name, sizeof(name) - 1) != 0) return {};
  return QByteArray(name);
}

// Reads the file's big-endian counted fields one after the other.
class Reader {
 public:
  explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}
  std::optional<quint16> number() {
    if (at_ + 2 > bytes_.size()) return std::nullopt;
    const auto high = static_cast<quint8>(bytes_[at_]);
    const auto low = static_cast<quint8>(bytes_[at_ + 1]);
    at_ += 2;
    // The bytes 0x01 0x00 give 256, which is kFamilyLocal.
    return static_cast<quint16>(high << 8 | low);
  }
  std::optional<QByteArray> counted() {
    const std::optional<quint16> length = number();
    if (!length || at_ + *length > bytes_.size()) return std::nullopt;
    QByteArray field = bytes_.mid(at_, *length);
    at_ += *length;
    return field;
  }

 private:
  // Not a copy: the array passed in must outlive the reader.
  const QByteArray& bytes_;
  qsizetype at_ = 0;
};

}  // namespace

std::optional<XAuthorization> localAuthorization(const QString& path, int displayNumber) {
  if (path.isEmpty()) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestFile) return std::nullopt;
  const QByteArray bytes = file.readAll();
  const QByteArray host = thisHostName();
  const QByteArray display = QByteArray::number(displayNumber);

  Reader reader(bytes);
  while (true) {
    // An entry that does not fit must still be read whole, because the next one starts right after
    // its last field.
    const std::optional<quint16> family = reader.number();
    const std::optional<QByteArray> address = reader.counted();
    const std::optional<QByteArray> number = reader.counted();
    const std::optional<QByteArray> name = reader.counted();
    const std::optional<QByteArray> data = reader.counted();
    // The ordinary end of the file also leaves here, with no family to read.
    if (!family || !address || !number || !name || !data) return std::nullopt;
    const bool forThisHost = *family == kFamilyWild || (*family == kFamilyLocal && *address == host);
    const bool forThisDisplay = number->isEmpty() || *number == display;
    if (forThisHost && forThisDisplay) return XAuthorization{*name, *data};
  }
}

}  // namespace platform
