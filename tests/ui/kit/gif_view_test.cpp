/*
 * Checks the animated view by rendering it into an image and comparing single pixels. The cases
 * put a file into a temporary resource folder before show(), because the view picks up its movie
 * when shown and drops it when hidden. Pixels are read only after the movie has reached a frame.
 * The last test uses the project's own animation instead.
 */
#include "ui/kit/GIFView.h"

#include "support/ResourceFolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMovie>

namespace {

// A one-pixel GIF of one colour with a frame delay of 0.1 s.
QByteArray onePixelGif(QRgb colour) {
  // The explicit length keeps the zero bytes, which would otherwise end the literal early.
  QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
  gif += static_cast<char>(qRed(colour));
  gif += static_cast<char>(qGreen(colour));
  gif += static_cast<char>(qBlue(colour));
  gif += QByteArray("\x00\x00\x00", 3);                                      // second palette entry
  gif += QByteArray("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);                  // delay 10/100 s
  gif += QByteArray("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);         // the 1x1 image
  gif += QByteArray("\x02\x02\x44\x01\x00\x3B", 6);                          // pixel 0, end
  return gif;
}

using testsupport::ResourceFolder;

// What the view draws, on a transparent canvas (nothing of a window behind it).
QImage drawn(GIFView& view) {
  QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // With no render flags, neither the window background nor child widgets are painted, so what
  // remains is the view's own drawing.
  view.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  return image;
}

constexpr QRgb kRed = qRgb(220, 20, 30);
constexpr QRgb kBlue = qRgb(10, 60, 230);

class GIFViewTest : public ::testing::Test {
 protected:
  // Wider than high, so a square frame leaves margins at the left and right.
  void SetUp() override { view.resize(300, 200); }
  ResourceFolder resources;
  GIFView view{QStringLiteral("Osku_launcher1")};
};

TEST_F(GIFViewTest, PlaysTheResourceScaledToFitAndCentredOnWhite) {
  resources.put(QStringLiteral("Osku_launcher1.gif"), onePixelGif(kRed));
  view.show();
  ASSERT_NE(view.movie(), nullptr);
  EXPECT_EQ(view.movie()->state(), QMovie::Running);
  // The frame number is -1 until the first frame is decoded.
  ASSERT_TRUE(testsupport::waitUntil([&] { return view.movie()->currentFrameNumber() >= 0; }));

  const QImage image = drawn(view);
  // The square frame becomes the 200 x 200 square in the middle; white beside it.
  EXPECT_EQ(image.pixel(150, 100), kRed);
  // The scale is limited by the height of 200, so the square spans x from 50 to 249. The points at
  // 55 and 244 lie just inside, those at 20 and 285 in the margins.
  EXPECT_EQ(image.pixel(55, 5), kRed);
  EXPECT_EQ(image.pixel(244, 194), kRed);
  EXPECT_EQ(image.pixel(20, 100), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(285, 100), qRgb(255, 255, 255));
}

TEST_F(GIFViewTest, MissingResourceLeavesAnEmptyTransparentView) {
  view.show();
  EXPECT_EQ(view.movie(), nullptr);
  EXPECT_FALSE(view.autoFillBackground());
  const QImage image = drawn(view);
  // Alpha 0 at two corners and the centre shows that the white backing is left out too.
  for (const QPoint at : {QPoint(0, 0), QPoint(150, 100), QPoint(299, 199)}) {
    EXPECT_EQ(qAlpha(image.pixel(at)), 0) << at.x() << "," << at.y();
  }
}

// Unreadable data must end like a missing file, with no movie kept.
TEST_F(GIFViewTest, ResourceThatIsNoImageLeavesTheViewEmpty) {
  resources.put(QStringLiteral("Osku_launcher1.gif"), QByteArray("not a picture"));
  view.show();
  EXPECT_EQ(view.movie(), nullptr);
  EXPECT_EQ(qAlpha(drawn(view).pixel(150, 100)), 0);
}

TEST_F(GIFViewTest, ReplacedFileIsShownAtTheNextShow) {
  resources.put(QStringLiteral("Osku_launcher1.gif"), onePixelGif(kRed));
  view.show();
  ASSERT_TRUE(testsupport::waitUntil([&] { return view.movie() && view.movie()->currentFrameNumber() >= 0; }));
  ASSERT_EQ(drawn(view).pixel(150, 100), kRed);

  view.hide();
  EXPECT_EQ(view.movie(), nullptr) << "a hidden view plays nothing";
  resources.put(QStringLiteral("Osku_launcher1.gif"), onePixelGif(kBlue));
  view.show();
  // The null check comes first because movie() may be null. Hiding dropped the red movie, so this
  // waits on the new one.
  ASSERT_TRUE(testsupport::waitUntil([&] { return view.movie() && view.movie()->currentFrameNumber() >= 0; }));
  EXPECT_EQ(drawn(view).pixel(150, 100), kBlue);
}

TEST(LaunchAnimationTest, ProjectAnimationLoopsThirtyFramesInThreeSeconds) {
  ResourceFolder project(QStringLiteral(OSKU_TEST_SOURCE_DIR "/resources"));
  // Thirty frames of 0.1 s make 3.0, clearly different from the 5.0 passed as fallback.
  EXPECT_DOUBLE_EQ(GIFView::duration(QStringLiteral("Osku_launcher1"), QStringLiteral("gif"), 5.0), 3.0);

  GIFView view(QStringLiteral("Osku_launcher1"));
  view.resize(480, 360);
  view.show();
  ASSERT_NE(view.movie(), nullptr);
  EXPECT_EQ(view.movie()->frameCount(), 30);
  EXPECT_EQ(view.movie()->state(), QMovie::Running);
  EXPECT_EQ(GIFView::duration(QStringLiteral("Osku_launcher2"), QStringLiteral("gif"), 5.0), 5.0);
}

}  // namespace
