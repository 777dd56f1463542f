#include "platform/images/GifFrameTimes.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <optional>
#include <vector>

namespace {

// One frame of a test animation: the delay its graphic control extension
// states, or no extension at all.
struct FrameSpec {
  std::optional<int> delayHundredths;
};

void appendLittleEndian16(QByteArray& bytes, int value) {
  bytes.append(static_cast<char>(value & 0xFF));
  bytes.append(static_cast<char>((value >> 8) & 0xFF));
}

// A small but complete GIF89a: a global colour table, a comment extension
// (which must be skipped), then per frame an optional graphic control
// extension and a 1x1 image with a local colour table.
QByteArray buildGif(const std::vector<FrameSpec>& frames) {
  QByteArray gif("GIF89a");
  appendLittleEndian16(gif, 1);
  appendLittleEndian16(gif, 1);
  gif.append(char(0x80));  // global colour table of 2 entries
  gif.append(char(0)).append(char(0));
  gif.append(QByteArray(6, char(0x7F)));
  gif.append(char(0x21)).append(char(0xFE)).append(char(3)).append("abc").append(char(0));
  for (const FrameSpec& frame : frames) {
    if (frame.delayHundredths) {
      gif.append(char(0x21)).append(char(0xF9)).append(char(4)).append(char(0));
      appendLittleEndian16(gif, *frame.delayHundredths);
      gif.append(char(0)).append(char(0));
    }
    gif.append(char(0x2C));
    appendLittleEndian16(gif, 0);
    appendLittleEndian16(gif, 0);
    appendLittleEndian16(gif, 1);
    appendLittleEndian16(gif, 1);
    gif.append(char(0x80));  // local colour table of 2 entries
    gif.append(QByteArray(6, char(0x20)));
    gif.append(char(2));                                          // LZW minimum code size
    gif.append(char(2)).append(char(0x4C)).append(char(0x01));    // one data sub-block
    gif.append(char(0));                                          // terminator
  }
  gif.append(char(0x3B));
  return gif;
}

struct DurationCase {
  const char* name;
  std::vector<FrameSpec> frames;
  double seconds;
};

class GifDurationTest : public ::testing::TestWithParam<DurationCase> {};

TEST_P(GifDurationTest, AddsStatedDelaysAndATenthForFramesWithoutOne) {
  const auto total = platform::gifDuration(buildGif(GetParam().frames));
  ASSERT_TRUE(total.has_value());
  EXPECT_NEAR(*total, GetParam().seconds, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, GifDurationTest,
    ::testing::Values(
        DurationCase{"TenFramesWithZeroDelay", std::vector<FrameSpec>(10, FrameSpec{0}), 1.0},
        DurationCase{"StatedDelaysAndOneZero", {{5}, {20}, {0}}, 0.35},
        DurationCase{"FrameWithoutControlExtension", {{std::nullopt}, {50}}, 0.6},
        DurationCase{"HundredthIsNotClamped", {{1}, {1}}, 0.02},
        DurationCase{"LargestStatedDelay", {{65535}}, 655.35}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GifFramesTest, ControlExtensionAppliesOnlyToTheNextImage) {
  const auto frames = platform::readGifFrames(buildGif({{30}, {std::nullopt}}));
  ASSERT_TRUE(frames.has_value());
  ASSERT_EQ(frames->size(), 2u);
  EXPECT_EQ((*frames)[0].delayHundredths, 30);
  EXPECT_EQ((*frames)[1].delayHundredths, std::nullopt);
}

TEST(GifFramesTest, DamagedStreamsNeverReadPastTheirEnd) {
  const QByteArray whole = buildGif({{5}, {20}, {0}});
  // Every prefix must parse without fault; the frames found never exceed the whole.
  for (qsizetype length = 0; length <= whole.size(); ++length) {
    const auto frames = platform::readGifFrames(whole.left(length));
    if (length < 6) {
      EXPECT_FALSE(frames.has_value()) << length;
    } else {
      ASSERT_TRUE(frames.has_value()) << length;
      EXPECT_LE(frames->size(), 3u) << length;
    }
  }
  EXPECT_FALSE(platform::gifDuration(QByteArray("GIF89a")).has_value());  // no frames
}

// The resource lookup, with the resources folder pointed at a scratch folder.
class AnimationResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    previous_ = qgetenv("OSKU_RESOURCES_DIR");
    qputenv("OSKU_RESOURCES_DIR", folder_.path().toUtf8());
  }
  void TearDown() override { qputenv("OSKU_RESOURCES_DIR", previous_); }

  void put(const QString& name, const QByteArray& bytes) { testsupport::writeFile(folder_.path() + "/" + name, bytes); }

  QTemporaryDir folder_;
  QByteArray previous_;
};

TEST_F(AnimationResourceTest, ReadsTheNamedResource) {
  put("Osku_launcher1.gif", buildGif({{5}, {20}, {0}}));
  EXPECT_NEAR(platform::animationDuration("Osku_launcher1", "gif", 5.0), 0.35, 1e-9);
}

TEST_F(AnimationResourceTest, UnreadableAnimationsGiveTheFallback) {
  put("empty.gif", QByteArray());
  put("text.gif", QByteArray("not an image at all"));
  put("image.png", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, char(0)));
  put("noframes.gif", QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00\x3B", 14));
  for (const auto& [name, type] : std::vector<std::pair<QString, QString>>{
           {"missing", "gif"}, {"empty", "gif"}, {"text", "gif"}, {"image", "png"}, {"noframes", "gif"}}) {
    EXPECT_DOUBLE_EQ(platform::animationDuration(name, type, 5.0), 5.0) << name.toStdString();
  }
}

}  // namespace
