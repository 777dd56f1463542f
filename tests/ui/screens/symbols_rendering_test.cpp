// Symbols and the logo are drawn for the screen they are on and in the
// palette in force: a palette change recolours the sidebar's, the
// launcher's and the toolbar's symbols, a denser screen gets sharp ones, and
// a theme icon that is no shape never turns into a solid tinted square; a
// logo file replaced on disk is the one drawn from then on.
#include "support/ResourceFolder.h"
#include "support/TestEnvironment.h"
#include "support/launcher/LauncherHarness.h"
#include "ui/app/Sidebar.h"
#include "ui/kit/Logo.h"
#include "ui/kit/LogoView.h"
#include "ui/kit/Style.h"
#include "ui/kit/SymbolView.h"
#include "ui/toolbar/PanelCloseButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QTemporaryDir>

namespace {

// Three unmistakable colours, one for each palette role, so a match also tells which role a symbol
// was drawn with.
const QColor kSecondary(255, 0, 0);
const QColor kHighlightedText(0, 255, 0);
const QColor kPrimary(0, 0, 255);

// Edge pixels are blended with what lies behind them, so an exact match is asked of just one fully
// opaque pixel, which the inside of a shape provides.
bool holdsColour(const QImage& image, const QColor& colour) {
  const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < pixels.height(); ++y) {
    for (int x = 0; x < pixels.width(); ++x) {
      const QColor seen = pixels.pixelColor(x, y);
      if (seen.alpha() == 255 && seen.rgb() == colour.rgb()) return true;
    }
  }
  return false;
}

// widget drawn into an image of the given density.
QImage renderAt(QWidget* widget, qreal ratio) {
  // The image has widget size times ratio pixels, so a 16 x 16 widget at 2.0 gives 32 x 32.
  // Setting the ratio on the image lets the widget go on painting in its own coordinates.
  QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  // DrawChildren alone leaves out the window background, so pixels the widget does not paint stay
  // transparent and can match those of a bare pixmap.
  widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Images of different formats do not compare equal, so pictures are brought to the format renderAt
// uses.
QImage plain(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

class SymbolsRenderingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Style::installIconTheme();
    // The palette belongs to the whole application, so each test has to hand it back as it found
    // it.
    original = QApplication::palette();
  }
  void TearDown() override { QApplication::setPalette(original); }

  static void changePalette() {
    // Works on a copy of the palette in force, so roles other than these three keep their colours.
    QPalette changed = QApplication::palette();
    changed.setColor(QPalette::PlaceholderText, kSecondary);
    changed.setColor(QPalette::HighlightedText, kHighlightedText);
    changed.setColor(QPalette::WindowText, kPrimary);
    QApplication::setPalette(changed);
    testsupport::pumpEvents(std::chrono::milliseconds(50));
  }

  QPalette original;
};

TEST_F(SymbolsRenderingTest, APaletteChangeRecoloursSidebarLauncherAndToolbarSymbols) {
  platform::ChangeAnnouncer changes;
  // Entry 0 is selected, which is why its symbol is expected in the highlighted-text colour after
  // the change.
  platform::Published<std::optional<int>> selectedTab{changes, 0};
  Sidebar sidebar(selectedTab);
  sidebar.resize(200, 400);
  sidebar.show();
  testsupport::LauncherHarness launcher;
  PanelCloseButton close;
  close.show();
  ui::SymbolView* person = nullptr;
  for (ui::SymbolView* view : launcher.view().findChildren<ui::SymbolView*>()) {
    if (view->symbolName() == QStringLiteral("person")) person = view;
  }
  ASSERT_NE(person, nullptr);
  testsupport::pumpEvents(std::chrono::milliseconds(50));
  // The new colours must be absent beforehand, or the checks after the change would pass without
  // any recolouring.
  ASSERT_FALSE(holdsColour(sidebar.grab().toImage(), kHighlightedText));
  ASSERT_FALSE(holdsColour(person->grab().toImage(), kSecondary));
  ASSERT_FALSE(holdsColour(close.grab().toImage(), kPrimary));

  changePalette();
  EXPECT_TRUE(holdsColour(sidebar.grab().toImage(), kHighlightedText)) << "the selected entry's symbol";
  EXPECT_TRUE(holdsColour(person->grab().toImage(), kSecondary)) << "a section label's symbol";
  // grab shows what is painted now, while pixmap is the picture the view holds. Both have to
  // follow the palette.
  EXPECT_TRUE(holdsColour(plain(person->pixmap()), kSecondary)) << "its picture for the screen too";
  EXPECT_TRUE(holdsColour(close.grab().toImage(), kPrimary)) << "the toolbar's close symbol";
}

TEST_F(SymbolsRenderingTest, ADenserScreenGetsSymbolsAndLogosDrawnForItsDensity) {
  for (const qreal ratio : {2.0, 3.0}) {
    SCOPED_TRACE(ratio);
    ui::SymbolView symbol(QStringLiteral("person"), 16, QColor(Qt::darkCyan));
    const QImage expected = plain(ui::Style::symbolPixmap(QStringLiteral("person"), 16, QColor(Qt::darkCyan), ratio));
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(renderAt(&symbol, ratio), expected);

    ui::LogoView logo(22, 4);
    EXPECT_EQ(renderAt(&logo, ratio), plain(ui::logoPixmap(22, 4, ratio)));

    platform::ChangeAnnouncer changes;
    platform::Published<std::optional<int>> selectedTab{changes, 0};
    Sidebar sidebar(selectedTab);
    // Entry 1 is used because entry 0 is the selected one: an entry that is not selected keeps the
    // plain blue.
    const QPixmap entry = sidebar.list()->item(1)->icon().pixmap(QSize(18, 18), ratio);
    EXPECT_EQ(entry.size(), QSize(18, 18) * ratio);
    // The reference is drawn at ratio 1 but at the full pixel count, 36 for ratio 2 and 54 for
    // ratio 3. A small picture scaled up would be blurred and differ.
    EXPECT_EQ(plain(entry), plain(ui::Style::symbolPixmap(QStringLiteral("gearshape.fill"), qRound(18 * ratio),
                                                          ui::Style::blue())));

    PanelCloseButton close;
    const QPixmap mark = close.icon().pixmap(QSize(10, 10), ratio);
    // The same comparison for the close mark: 10 becomes 20 pixels at ratio 2 and 30 at ratio 3.
    EXPECT_EQ(plain(mark), plain(ui::Style::symbolPixmap(QStringLiteral("xmark"), qRound(10 * ratio),
                                                         ui::Style::primary())));
  }
}

TEST_F(SymbolsRenderingTest, AThemeIconThatIsNoShapeNeverBecomesASolidSquare) {
  // A theme whose "person" icon is an opaque picture.
  QTemporaryDir themes;
  // The folder below Opaque has to match the Directories entry written to index.theme, or the icon
  // lookup will not find the picture.
  const QString folder = themes.path() + QStringLiteral("/Opaque/16x16/status");
  QDir().mkpath(folder);
  QFile index(themes.path() + QStringLiteral("/Opaque/index.theme"));
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  index.write("[Icon Theme]\nName=Opaque\nDirectories=16x16/status\n\n[16x16/status]\nSize=16\nType=Fixed\n");
  index.close();
  // RGB32 has no transparency, so all 256 pixels are opaque. Tinting by opacity alone would turn
  // them into a full square.
  QImage opaque(16, 16, QImage::Format_RGB32);
  opaque.fill(QColor(200, 200, 200));
  ASSERT_TRUE(opaque.save(folder + QStringLiteral("/avatar-default-symbolic.png")));
  const QStringList oldPaths = QIcon::themeSearchPaths();
  const QString oldTheme = QIcon::themeName();
  // The new folder goes in front and the old paths stay behind it, so other themes can still be
  // found.
  QIcon::setThemeSearchPaths(QStringList{themes.path()} + oldPaths);
  QIcon::setThemeName(QStringLiteral("Opaque"));

  const QImage tinted = plain(ui::Style::symbolPixmap(QStringLiteral("person"), 16, kSecondary));
  // Put back before any check, so a failing test cannot leave the opaque theme behind for later
  // ones.
  QIcon::setThemeName(oldTheme);
  QIcon::setThemeSearchPaths(oldPaths);

  // Drawing nothing is an accepted answer to such an icon. Only a picture that was drawn is
  // checked for being a filled square.
  if (!tinted.isNull()) {
    int filled = 0;
    for (int y = 0; y < tinted.height(); ++y) {
      for (int x = 0; x < tinted.width(); ++x) filled += qAlpha(tinted.pixel(x, y)) == 255 ? 1 : 0;
    }
    // For a 16 x 16 result this means at most 255 opaque pixels: one that is not fully opaque is
    // enough to pass.
    EXPECT_LT(filled, tinted.width() * tinted.height()) << "a shape, not a filled square";
  }
}

TEST_F(SymbolsRenderingTest, ALogoFileReplacedOnDiskIsTheOneDrawnFromThenOn) {
  // Decoded logos are kept for the next view; a changed file must not be served from memory.
  const testsupport::ResourceFolder resources;
  const QString path = resources.filePath(QStringLiteral("Logo.png"));
  // Reads the middle pixel, which lies well away from the edges, where blending could change the
  // colour.
  const auto centreOfLogo = [] {
    const QImage drawn = plain(ui::logoPixmap(22, 4, 1.0));
    return drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
  };
  // The file time is set by hand because two saves in quick succession could get the same one. An
  // ASSERT in here leaves only the lambda, not the test.
  const auto writeLogo = [&](const QColor& colour, const QDateTime& modified) {
    QImage logo(64, 64, QImage::Format_ARGB32);
    logo.fill(colour);
    ASSERT_TRUE(logo.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
  };
  const QDateTime now = QDateTime::currentDateTime();

  writeLogo(QColor(200, 30, 30), now);
  EXPECT_EQ(centreOfLogo(), QColor(200, 30, 30));
  EXPECT_EQ(centreOfLogo(), QColor(200, 30, 30)) << "drawn again from memory";
  // Same path and same picture size, but one second newer, so the colour and the file time are
  // what set it apart from the remembered logo.
  writeLogo(QColor(30, 30, 200), now.addSecs(1));
  EXPECT_EQ(centreOfLogo(), QColor(30, 30, 200));
  QFile::remove(path);
  // With the file gone the remembered blue logo must not come back. The result still has the asked
  // size, and (11, 11), the middle of its 22 pixels, is fully transparent.
  EXPECT_EQ(plain(ui::logoPixmap(22, 4, 1.0)).pixelColor(11, 11).alpha(), 0) << "no logo, nothing drawn";
}

}  // namespace
