/*
 * Supplies the screens with fonts, colours, icons and a few styled widgets. Symbol names go
 * through one table to a theme icon or, failing that, a standard icon of the widget style; tinted
 * versions are then painted over that result. Text sizes scale with the application font, so they
 * follow the user's setting.
 */
#include "ui/Style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QHash>
#include <QPainter>
#include <QPalette>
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
  // Reached only by a value that matches no enumerator; it then counts as body text.
  return 1.0;
}

// Small type stays readable on a low-resolution screen.
constexpr qreal kSmallestPointSize = 7.5;

// The theme icon is tried first; the fallback comes from the widget style.
struct SymbolSource {
  const char* themeName;
  QStyle::StandardPixmap fallback;
};

const QHash<QString, SymbolSource>& symbolTable() {
  static const QHash<QString, SymbolSource> table = {
      {QStringLiteral("play.circle.fill"), {"media-playback-start-symbolic", QStyle::SP_MediaPlay}},
      {QStringLiteral("play.fill"), {"media-playback-start-symbolic", QStyle::SP_MediaPlay}},
      {QStringLiteral("gearshape.fill"), {"emblem-system-symbolic", QStyle::SP_FileDialogDetailedView}},
      {QStringLiteral("gearshape.2.fill"), {"emblem-system-symbolic", QStyle::SP_FileDialogDetailedView}},
      {QStringLiteral("questionmark.circle.fill"), {"help-about-symbolic", QStyle::SP_MessageBoxQuestion}},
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

// An unknown name gives a null icon, which callers must expect. The style fallback needs a running
// application, hence the instance check.
QIcon untintedSymbol(const QString& systemSymbol) {
  const auto found = symbolTable().constFind(systemSymbol);
  if (found == symbolTable().constEnd()) return {};
  QIcon icon = QIcon::fromTheme(QLatin1String(found->themeName));
  if (icon.isNull() && QApplication::instance() != nullptr) icon = QApplication::style()->standardIcon(found->fallback);
  return icon;
}

QPalette paletteOf(const QWidget* widget) {
  return widget != nullptr ? widget->palette() : QApplication::palette();
}

}  // namespace

QFont font(TextStyle style, bool bold) {
  QFont result = QApplication::font();
  // pointSizeF() is -1 for a font sized in pixels, so 10 points stand in. With a base of 10, title
  // becomes about 16.9, while caption2 works out at 7.3 and is raised to 7.5.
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

QPixmap symbolPixmap(const QString& systemSymbol, int side, const QColor& tint, qreal devicePixelRatio) {
  const QIcon icon = untintedSymbol(systemSymbol);
  if (icon.isNull()) return {};
  // Rendering happens in device pixels: side 16 at ratio 1.5 makes a 24-pixel image.
  const int pixels = qRound(side * devicePixelRatio);
  QPixmap pixmap = icon.pixmap(QSize(pixels, pixels));
  // QIcon may return a pixmap smaller than requested, as it does not enlarge its images. Scaling
  // keeps the proportions, so a symbol that is not square ends up short on one side.
  if (pixmap.size() != QSize(pixels, pixels)) {
    pixmap = pixmap.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  if (tint.isValid()) {
    QPainter painter(&pixmap);
    // SourceIn keeps the symbol's own alpha and replaces only its colour, so the fill takes the
    // symbol's shape instead of covering the whole square.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), tint);
  }
  // Set last, because once the ratio is in place a painter on this pixmap would work in logical
  // units and not in pixels.
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

QIcon symbol(const QString& systemSymbol, const QColor& tint) {
  if (!tint.isValid()) return untintedSymbol(systemSymbol);
  QIcon icon;
  // Tinting needs finished pixels, so an icon is assembled from several sizes for Qt to pick from.
  // For an unknown symbol each pixmap is null and the icon stays null.
  for (const int side : {16, 24, 32, 48, 64}) icon.addPixmap(symbolPixmap(systemSymbol, side, tint));
  return icon;
}

void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  // These roles cover labels, buttons and input text. The Disabled group is left out on purpose of
  // the palette: a disabled widget keeps its greyed colour.
  for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
    palette.setColor(QPalette::Active, role, color);
    palette.setColor(QPalette::Inactive, role, color);
  }
  widget->setPalette(palette);
}

void makeProminent(QAbstractButton* button) {
  const QColor accent = blue();
  // Replaces any style sheet set on the button before. Hover is the accent lightened by a factor
  // of 1.12 and pressed is darkened by 1.15; disabled is plain gray.
  button->setStyleSheet(QStringLiteral("QAbstractButton { background-color: %1; color: white; border: none;"
                                       " border-radius: 6px; padding: 5px 14px; }"
                                       "QAbstractButton:hover { background-color: %2; }"
                                       "QAbstractButton:pressed { background-color: %3; }"
                                       "QAbstractButton:disabled { background-color: %4; }"
                                       "QAbstractButton:focus { outline: none; }")
                            .arg(css(accent), css(accent.lighter(112)), css(accent.darker(115)), css(gray())));
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setFixedHeight(1);
  QPalette palette = line->palette();
  // A plain horizontal QFrame line is drawn in WindowText, so that role takes the softer Mid
  // colour; otherwise the divider would be as dark as text.
  palette.setColor(QPalette::WindowText, palette.color(QPalette::Mid));
  line->setPalette(palette);
  return line;
}

// Alpha is written as a fraction with three decimals: orange() gives "rgba(255, 149, 0, 1.000)".
QString css(const QColor& color) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alphaF(), 0, 'f', 3);
}

// A theme chosen by the desktop is kept. Call this before symbols are rendered, since pixmaps
// already made do not change with the theme.
void installIconTheme() {
  // Outside a desktop session Qt names no theme; Adwaita ships with the package list.
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
    QIcon::setThemeName(QStringLiteral("Adwaita"));
  }
}

}  // namespace ui::Style
