// The GIF frame-time reader over arbitrary files.
#include "FuzzInput.h"
#include "platform/images/GifFrameTimes.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes = fuzzBytes(data, size);
  const auto frames = platform::readGifFrames(bytes);
  const auto duration = platform::gifDuration(bytes);
  if (!frames) {
    if (duration) __builtin_trap();
    return 0;
  }
  // Every frame starts with its own separator byte after the 13-byte header.
  if (frames->size() > size) __builtin_trap();
  for (const platform::GifFrame& frame : *frames)
    if (frame.delayHundredths && (*frame.delayHundredths < 0 || *frame.delayHundredths > 0xFFFF)) __builtin_trap();
  if (frames->empty() != !duration.has_value()) __builtin_trap();
  // Each frame lasts between 0.01 s and 655.35 s.
  const auto count = static_cast<double>(frames->size());
  if (duration && (!std::isfinite(*duration) || *duration < 0.01 * count - 1e-9 || *duration > 655.35 * count + 1e-9))
    __builtin_trap();
  return 0;
}
