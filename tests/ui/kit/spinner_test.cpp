/*
 * Checks the size of a spinner widget, when it turns and what it paints. Visibility is driven
 * through the spinner and its parent window, while painting is judged by grabbing the widget into
 * an image and counting the pixels close to its colour.
 */
#include "support/TestEnvironment.h"
#include "ui/kit/Spinner.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// Blended edge pixels fall outside the tolerance of 30 per channel, so the count is a little lower
// than the painted area. The white window background cannot match blue, since its red channel is
// 255 against 0.
int pixelsOf(const QImage& image, const QColor& colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.alpha() > 200 && qAbs(pixel.red() - colour.red()) < 30 && qAbs(pixel.green() - colour.green()) < 30 &&
          qAbs(pixel.blue() - colour.blue()) < 30) {
        ++count;
      }
    }
  }
  return count;
}

TEST(SpinnerTest, TurnsOnlyWhileShownInItsOwnSquare) {
  QWidget window;
  Spinner spinner(20, &window);
  EXPECT_EQ(spinner.size(), QSize(20, 20));
  EXPECT_EQ(spinner.sizeHint(), QSize(20, 20));
  EXPECT_FALSE(spinner.isSpinning());

  window.show();
  EXPECT_TRUE(spinner.isSpinning());
  spinner.hide();
  EXPECT_FALSE(spinner.isSpinning()) << "a hidden spinner costs nothing";
  spinner.show();
  EXPECT_TRUE(spinner.isSpinning());
  // Hiding the parent hides the child without a call to its own hide(), so the spinner has to stop
  // here too.
  window.hide();
  EXPECT_FALSE(spinner.isSpinning());
}

TEST(SpinnerTest, DrawsAnOpenArcInItsColourThatMovesOverTime) {
  QWidget window;
  window.setStyleSheet(QStringLiteral("background: white;"));
  Spinner spinner(32, &window);
  spinner.setColor(Qt::blue);
  window.show();

  const QImage first = spinner.grab().toImage();
  const int arc = pixelsOf(first, Qt::blue);
  EXPECT_GT(arc, 40) << "the arc is drawn in the given colour";
  // At one device pixel per unit the grab has 32 * 32 = 1024 pixels, so the arc must cover more
  // than 40 and fewer than 512 of them.
  EXPECT_LT(arc, 32 * 32 / 2) << "an arc, not a filled square";

  testsupport::pumpEvents(std::chrono::milliseconds(250));
  EXPECT_NE(spinner.grab().toImage(), first) << "the arc has turned";
}

}  // namespace
