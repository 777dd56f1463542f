/*
 * Turns text styles, colour roles and symbol names into the fonts, palettes and pixmaps that
 * widgets use. A symbol name leads through a fixed table to a theme icon and a Qt standard icon;
 * the chosen picture is rendered, tinted if a colour is given, and kept in QPixmapCache. Text
 * colours are written into a widget's own palette, either once or by a child object that writes
 * them again when the application palette changes. Setting a text colour one way ends the other.
 * Fonts and style sheets are computed once per call and do not follow later changes.
 */
#include "ui/kit/Style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QStyle>
#include <QWidget>

namespace ui::Style {

namespace {

// Sizes relative to body text, in the proportions of the desktop text styles
// the screens were drawn with (body 13, title 22, title 2 17, callout 12,
// subheadline 11, caption 10, caption 2 10).
qreal relativeSize(TextStyle style) {
  switch (style) {
    case TextStyle::body: return 1.0;
    case TextStyle::title: return 22.0 / 13.0;
    case TextStyle::title2: return 17.0 / 13.0;
    case TextStyle::subheadline: return 11.0 / 13.0;
    case TextStyle::callout: return 12.0 / 13.0;
    case TextStyle::caption: return 10.0 / 13.0;
    case TextStyle::caption2: return 9.5 / 13.0;
  }
  return 1.0;
}

// Small type stays readable on a low-resolution screen.
constexpr qreal kSmallestPointSize = 7.5;

// One symbol's two sources: a name to look up in the icon theme, and the Qt standard icon that
// stands in when the theme has nothing usable.
struct SymbolSource {
  const char* themeName;
  QStyle::StandardPixmap fallback;
};

// Built on the first call and constant afterwards, so the iterators callers get from it stay
// valid. Several symbols may share one source, as the two play symbols do. A name has to be added
// here before hasSymbol() or any drawing function knows it.
const QHash<QString, SymbolSource>& symbolTable() {
  static const QHash<QString, SymbolSource> table = {
      {QStringLiteral("play.circle.fill"), {"media-playback-start-symbolic", QStyle::SP_MediaPlay}},
      {QStringLiteral("play.fill"), {"media-playback-start-symbolic", QStyle::SP_MediaPlay}},
      {QStringLiteral("gearshape.fill"), {"emblem-system-symbolic", QStyle::SP_FileDialogDetailedView}},
      {QStringLiteral("gearshape.2.fill"), {"emblem-system-symbolic", QStyle::SP_FileDialogDetailedView}},
      {QStringLiteral("questionmark.circle.fill"), {"dialog-question-symbolic", QStyle::SP_MessageBoxQuestion}},
      {QStringLiteral("arrow.clockwise"), {"view-refresh-symbolic", QStyle::SP_BrowserReload}},
      {QStringLiteral("exclamationmark.triangle.fill"), {"dialog-warning-symbolic", QStyle::SP_MessageBoxWarning}},
      {QStringLiteral("person"), {"avatar-default-symbolic", QStyle::SP_DirHomeIcon}},
      {QStringLiteral("server.rack"), {"network-server-symbolic", QStyle::SP_DriveNetIcon}},
      {QStringLiteral("network"), {"network-workgroup-symbolic", QStyle::SP_DriveNetIcon}},
      {QStringLiteral("lock"), {"changes-prevent-symbolic", QStyle::SP_VistaShield}},
      {QStringLiteral("newspaper"), {"x-office-document-symbolic", QStyle::SP_FileIcon}},
      {QStringLiteral("headphones.circle.fill"), {"audio-headphones-symbolic", QStyle::SP_MediaVolume}},
      {QStringLiteral("checkmark.circle.fill"), {"emblem-ok-symbolic", QStyle::SP_DialogApplyButton}},
      {QStringLiteral("xmark.circle.fill"), {"process-stop-symbolic", QStyle::SP_DialogCancelButton}},
      {QStringLiteral("minus.circle.fill"), {"list-remove-symbolic", QStyle::SP_TitleBarMinButton}},
      {QStringLiteral("xmark"), {"window-close-symbolic", QStyle::SP_TitleBarCloseButton}},
  };
  return table;
}

QIcon themeSymbol(const SymbolSource& source) { return QIcon::fromTheme(QLatin1String(source.themeName)); }

// The style belongs to a running application, so without an application object the answer is a
// null icon.
QIcon fallbackSymbol(const SymbolSource& source) {
  if (QApplication::instance() == nullptr) return {};
  return QApplication::style()->standardIcon(source.fallback);
}

// Falls back only when the theme icon is null. An opaque icon is fine here because it is drawn in
// its own colours, whereas symbolShape() has to pass over it.
QIcon untintedSymbol(const QString& systemSymbol) {
  const auto found = symbolTable().constFind(systemSymbol);
  if (found == symbolTable().constEnd()) return {};
  QIcon icon = themeSymbol(*found);
  if (icon.isNull()) icon = fallbackSymbol(*found);
  return icon;
}

// A symbol is a shape on a transparent ground. An image with no transparent
// pixel at all (a missing file drawn as a blank, a photo-like theme icon)
// would tint to a solid square.
bool isShape(const QImage& image) {
  if (image.isNull() || !image.hasAlphaChannel()) return false;
  // A fixed 32-bit format lets each scan line be read as QRgb values, whatever format the icon
  // came in.
  const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < pixels.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    for (int x = 0; x < pixels.width(); ++x) {
      // One pixel that is not fully opaque is enough, so the scan usually ends early; only an
      // opaque image is read to its end.
      if (qAlpha(line[x]) < 255) return true;
    }
  }
  return false;
}

QImage renderIcon(const QIcon& icon, int pixels) {
  if (icon.isNull()) return {};
  QImage image = icon.pixmap(QSize(pixels, pixels)).toImage();
  // An icon may answer with a pixmap of another size than asked for. Scaling fits it within the
  // square and keeps its proportions, so an icon that is not square still yields an image that is
  // shorter on one side.
  if (!image.isNull() && image.size() != QSize(pixels, pixels)) {
    image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

// The symbol's shape at pixels device pixels: the theme's, else Qt's
// standard icon; empty when neither is a shape that can be tinted.
QImage symbolShape(const QString& systemSymbol, int pixels) {
  const auto found = symbolTable().constFind(systemSymbol);
  if (found == symbolTable().constEnd()) return {};
  // Each candidate is judged by its rendered image, not by whether the icon is null: a theme icon
  // that renders as a solid square gives way to the standard icon.
  for (const QIcon& icon : {themeSymbol(*found), fallbackSymbol(*found)}) {
    QImage image = renderIcon(icon, pixels);
    if (isShape(image)) return image;
  }
  return {};
}

}  // namespace

bool hasSymbol(const QString& systemSymbol) { return symbolTable().contains(systemSymbol); }

namespace {

QPalette paletteOf(const QWidget* widget) {
  return widget != nullptr ? widget->palette() : QApplication::palette();
}

}  // namespace

// The point size is not positive when the application font was set in pixels, and 10 is assumed
// then. With a base of 10, caption gives 10 * 10 / 13 = 7.69 and is kept, while caption2 gives 10
// * 9.5 / 13 = 7.31 and is raised to 7.5.
QFont font(TextStyle style, bool bold) {
  QFont result = QApplication::font();
  const qreal base = result.pointSizeF() > 0 ? result.pointSizeF() : 10.0;
  result.setPointSizeF(std::max(kSmallestPointSize, base * relativeSize(style)));
  result.setBold(bold);
  return result;
}

void setTextStyle(QWidget* widget, TextStyle style, bool bold) { widget->setFont(font(style, bold)); }

QColor secondary(const QWidget* widget) { return paletteOf(widget).color(QPalette::PlaceholderText); }
QColor primary(const QWidget* widget) { return paletteOf(widget).color(QPalette::WindowText); }
QColor orange() { return QColor(0xFF, 0x95, 0x00); }
QColor red() { return QColor(0xFF, 0x3B, 0x30); }
QColor green() { return QColor(0x34, 0xC7, 0x59); }
QColor blue() { return QColor(0x00, 0x7A, 0xFF); }
QColor gray() { return QColor(0x8E, 0x8E, 0x93); }
QColor focusRing() { return QColor(0x00, 0x2E, 0x66); }

QPixmap symbolPixmap(const QString& systemSymbol, int side, const QColor& tint, qreal devicePixelRatio) {
  // The picture is made in device pixels: a side of 18 at a ratio of 1.5 gives 27.
  const int pixels = qRound(side * devicePixelRatio);
  // The key names everything the picture depends on. Both pixels and ratio are needed: a side of
  // 32 at ratio 1 and a side of 16 at ratio 2 are both 32 pixels, but they differ in logical size.
  // The theme name makes a change of theme miss the old entries.
  if (pixels <= 0) return {};
  // Every paint of a symbol asks for it again, and reading the theme's file
  // and tinting it each time made every repaint of a list of them slow.
  const QString key = QStringLiteral("osku-symbol|") + systemSymbol + u'|' + QString::number(pixels) + u'|' +
                      (tint.isValid() ? QString::number(quint64(tint.rgba64()), 16) : QStringLiteral("as drawn")) +
                      u'|' + QString::number(devicePixelRatio) + u'|' + QIcon::themeName();
  QPixmap cached;
  if (QPixmapCache::find(key, &cached)) return cached;
  QImage image;
  if (tint.isValid()) {
    image = symbolShape(systemSymbol, pixels);
    // A failure is returned before the insert, so nothing empty is cached and the next call looks
    // for the symbol again.
    if (image.isNull()) return {};
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn keeps the shape's alpha and replaces its colour, multiplying in the tint's own
    // alpha. An edge pixel at half opacity becomes the tint at half opacity, so smooth edges
    // survive.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
  } else {
    image = renderIcon(untintedSymbol(systemSymbol), pixels);
    if (image.isNull()) return {};
  }
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

QIcon symbol(const QString& systemSymbol, const QColor& tint) {
  if (!tint.isValid()) return untintedSymbol(systemSymbol);
  QIcon icon;
  // The tint is fixed in these pixmaps, unlike an icon from symbolIcon(). QIcon ignores null
  // pixmaps, so an unknown name leaves the icon null.
  for (const int side : {16, 24, 32, 48, 64}) icon.addPixmap(symbolPixmap(systemSymbol, side, tint));
  return icon;
}

namespace {

// Sets the three roles that labels, buttons and text fields draw with. The Disabled group is left
// out, so a disabled widget keeps its greyed text.
void applyTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
    palette.setColor(QPalette::Active, role, color);
    palette.setColor(QPalette::Inactive, role, color);
  }
  widget->setPalette(palette);
}

// Keeps a widget's text in a palette role of the application palette.
class TextRoleFollower : public QObject {
 public:
  // Being a child of the widget, the follower is deleted with it, so widget_ stays valid for as
  // long as events arrive. The object name is how dropFollower() finds it.
  TextRoleFollower(QWidget* widget, QPalette::ColorRole role) : QObject(widget), widget_(widget), role_(role) {
    setObjectName(QLatin1String(kFollowerName));
    widget->installEventFilter(this);
    apply();
  }

  static constexpr const char* kFollowerName = "oskuTextRoleFollower";

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Reacting to PaletteChange instead would loop, since apply() sets the widget's palette and so
    // causes that event. Returning false lets the widget handle the event as well.
    if (event->type() == QEvent::ApplicationPaletteChange) apply();
    return false;
  }

 private:
  // The role is read from the application's palette, because the widget's own has already been
  // overwritten by earlier calls.
  void apply() { applyTextColor(widget_, QApplication::palette(widget_).color(role_)); }

  QWidget* widget_;
  QPalette::ColorRole role_;
};

// The name does the matching: the class has no Q_OBJECT, so its type alone would match any child
// object. Deleting a null result does nothing, which covers a widget without a follower.
void dropFollower(QWidget* widget) {
  delete widget->findChild<TextRoleFollower*>(QLatin1String(TextRoleFollower::kFollowerName),
                                              Qt::FindDirectChildrenOnly);
}

}  // namespace

void setTextColor(QWidget* widget, const QColor& color) {
  // A follower left in place would overwrite this colour at the next change of the application
  // palette.
  dropFollower(widget);
  applyTextColor(widget, color);
}

void setTextRole(QWidget* widget, QPalette::ColorRole role) {
  dropFollower(widget);
  new TextRoleFollower(widget, role);  // owned by widget
}

void setSecondaryText(QWidget* widget) { setTextRole(widget, QPalette::PlaceholderText); }

// The focus rule trades padding for border: 2 + 3 is the usual 5 vertically, and 2 + 12 the usual
// 14 horizontally.
void makeProminent(QAbstractButton* button) {
  const QColor accent = blue();
  button->setStyleSheet(QStringLiteral("QAbstractButton { background-color: %1; color: white; border: none;"
                                       " border-radius: 6px; padding: 5px 14px; }"
                                       "QAbstractButton:hover { background-color: %2; }"
                                       "QAbstractButton:pressed { background-color: %3; }"
                                       "QAbstractButton:disabled { background-color: %4; }"
                                       // The keyboard focus shows as a ring inside the fill, which
                                       // keeps the button's size.
                                       "QAbstractButton:focus { border: 2px solid %5; padding: 3px 12px; }")
                            .arg(css(accent), css(accent.lighter(112)), css(accent.darker(115)), css(gray()),
                                 css(focusRing())));
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setFixedHeight(1);
  QPalette palette = line->palette();
  // A plain line is drawn in WindowText, so that role takes the softer Mid colour.
  palette.setColor(QPalette::WindowText, palette.color(QPalette::Mid));
  line->setPalette(palette);
  return line;
}

// Alpha is written as a fraction with three decimals; blue() gives "rgba(0, 122, 255, 1.000)".
QString css(const QColor& color) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alphaF(), 0, 'f', 3);
}

void installIconTheme() {
  // Outside a desktop session Qt names no theme; Adwaita ships with the package list.
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
    QIcon::setThemeName(QStringLiteral("Adwaita"));
  }
}

}  // namespace ui::Style
