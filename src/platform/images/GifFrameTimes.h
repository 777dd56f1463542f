#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace platform {

// One frame of a GIF stream: the delay its graphic control extension states, in
// hundredths of a second, or nothing when the frame has no such extension.
struct GifFrame {
  std::optional<int> delayHundredths;
};

// The frames of a GIF stream in order, or nothing when bytes do not start with
// a GIF signature. A stream that ends early yields the frames begun before the
// cut, so a damaged file still plays as far as a decoder would show it.
std::optional<std::vector<GifFrame>> readGifFrames(const QByteArray& bytes);

// One pass of the animation in seconds: each frame adds its stated delay when
// above 0, else 0.1 s. Nothing when there are no frames.
std::optional<double> gifDuration(const QByteArray& bytes);

// Total frame time in seconds of the animation resourceName.type among the
// application's resources, or fallback when it cannot be read.
double animationDuration(const QString& resourceName, const QString& type, double fallback);

}  // namespace platform
