/*
 * Walks the block structure of a GIF stream to collect frame delays, without decoding pixels, and
 * adds them up to a duration. A cursor steps over color tables and data sub-blocks by their stated
 * sizes; the first size that does not fit ends the walk with the frames found so far.
 * animationDuration feeds a resource file through this and turns each failure into the caller's
 * fallback.
 */
#include "platform/images/GifFrameTimes.h"

#include "platform/files/Folders.h"

#include <QFile>

#include <utility>

namespace platform {

namespace {

constexpr unsigned char kExtensionIntroducer = 0x21;
constexpr unsigned char kImageSeparator = 0x2C;
constexpr unsigned char kTrailer = 0x3B;
constexpr unsigned char kGraphicControlLabel = 0xF9;
constexpr double kDefaultFrameSeconds = 0.1;

// A cursor over the stream that never reads past its end.
class ByteReader {
 public:
  explicit ByteReader(const QByteArray& bytes) : bytes_(bytes) {}

  bool atEnd() const { return position_ >= bytes_.size(); }
  bool has(qsizetype count) const { return bytes_.size() - position_ >= count; }

  std::optional<unsigned char> byte() {
    if (!has(1)) return std::nullopt;
    return static_cast<unsigned char>(bytes_[position_++]);
  }

  bool skip(qsizetype count) {
    if (!has(count)) return false;
    position_ += count;
    return true;
  }

  // Has no bounds check of its own: callers must first confirm the range with has.
  unsigned char peekAt(qsizetype offset) const { return static_cast<unsigned char>(bytes_[position_ + offset]); }

  // Skips a chain of data sub-blocks up to and including its zero-length terminator.
  bool skipSubBlocks() {
    // The bytes 2, x, y, 0 are consumed as one chain: a block of two bytes, then the terminator.
    while (true) {
      const auto length = byte();
      if (!length) return false;
      if (*length == 0) return true;
      if (!skip(*length)) return false;
    }
  }

 private:
  const QByteArray& bytes_;
  qsizetype position_ = 0;
};

// The low three bits hold the table size: 0 means 2 colors and 6 bytes, 7 means 256 colors and 768
// bytes.
int colorTableBytes(unsigned char packedFields) { return 3 * (1 << ((packedFields & 0x07) + 1)); }

}  // namespace

std::optional<std::vector<GifFrame>> readGifFrames(const QByteArray& bytes) {
  if (!bytes.startsWith("GIF87a") && !bytes.startsWith("GIF89a")) return std::nullopt;

  std::vector<GifFrame> frames;
  ByteReader reader(bytes);
  reader.skip(6);
  // Logical screen descriptor: width, height, packed fields, background, aspect.
  if (!reader.has(7)) return frames;
  // Width and height take two bytes each, which puts the packed fields at offset 4.
  const unsigned char screenFields = reader.peekAt(4);
  reader.skip(7);
  if ((screenFields & 0x80) != 0 && !reader.skip(colorTableBytes(screenFields))) return frames;

  // A graphic control extension applies to the one image that follows it.
  std::optional<int> pendingDelay;
  while (!reader.atEnd()) {
    const auto introducer = reader.byte();
    if (!introducer || *introducer == kTrailer) break;

    if (*introducer == kExtensionIntroducer) {
      const auto label = reader.byte();
      if (!label) break;
      // The six bytes are the block's length, its four data bytes and the terminator. A block of
      // another shape is skipped without setting a delay.
      if (*label == kGraphicControlLabel && reader.has(6) && reader.peekAt(0) == 4) {
        // The low byte comes first: 0x2C 0x01 gives 300, or 3 seconds.
        pendingDelay = reader.peekAt(2) | (reader.peekAt(3) << 8);
        // Stops just before the terminator, which skipSubBlocks below then consumes.
        reader.skip(5);
      }
      if (!reader.skipSubBlocks()) break;
      continue;
    }

    if (*introducer != kImageSeparator) break;  // not a GIF block: stop where a decoder would
    // The frame is added before its descriptor is checked, so an image cut short still counts. The
    // exchange clears the delay, so the next image cannot inherit it.
    frames.push_back(GifFrame{std::exchange(pendingDelay, std::nullopt)});
    if (!reader.has(9)) break;
    const unsigned char imageFields = reader.peekAt(8);
    reader.skip(9);
    if ((imageFields & 0x80) != 0 && !reader.skip(colorTableBytes(imageFields))) break;
    if (!reader.skip(1)) break;  // LZW minimum code size
    if (!reader.skipSubBlocks()) break;
  }
  return frames;
}

std::optional<double> gifDuration(const QByteArray& bytes) {
  const auto frames = readGifFrames(bytes);
  if (!frames || frames->empty()) return std::nullopt;
  double total = 0;
  for (const GifFrame& frame : *frames) {
    // A missing delay and a stated 0 are treated alike: delays of 10, 0 and 25 add up to 0.1 + 0.1
    // + 0.25 = 0.45 seconds.
    const int delay = frame.delayHundredths.value_or(0);
    total += delay > 0 ? delay / 100.0 : kDefaultFrameSeconds;
  }
  return total;
}

double animationDuration(const QString& resourceName, const QString& type, double fallback) {
  const QString folder = Folders::resources();
  if (folder.isEmpty()) return fallback;
  QFile file(folder + QLatin1Char('/') + resourceName + QLatin1Char('.') + type);
  if (!file.open(QIODevice::ReadOnly)) return fallback;
  const auto total = gifDuration(file.readAll());
  return total && *total > 0 ? *total : fallback;
}

}  // namespace platform
