/*
 * Provides icons that hold a symbol name and tints instead of finished pictures. Each request
 * resolves the tint against the current application palette and leaves rendering and caching to
 * Style::symbolPixmap().
 */
#include "ui/kit/SymbolIcon.h"

#include "ui/kit/RenderChange.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>

namespace ui {

namespace {

class SymbolIconEngine : public QIconEngine {
 public:
  SymbolIconEngine(QString symbol, SymbolTint normal, std::optional<SymbolTint> selected)
      : symbol_(std::move(symbol)), normal_(normal), selected_(selected) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    // The device painted on decides the density: a screen, or an image of any scale.
    const qreal ratio = paintDensity(*painter);
    // The symbol is a centred square: a rectangle of 24 by 16 gives a side of 16.
    const int side = std::min(rect.width(), rect.height());
    const QPixmap shape = Style::symbolPixmap(symbol_, side, tint(mode), ratio);
    if (shape.isNull()) return;
    QRect target(0, 0, side, side);
    target.moveCenter(rect.center());
    painter->drawPixmap(target, shape);
  }

  // Sizes here are in device pixels.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    // The ratio stays at its default of 1, so the side is already the number of pixels.
    return Style::symbolPixmap(symbol_, std::min(size.width(), size.height()), tint(mode));
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = std::min(size.width(), size.height());
    return {side, side};
  }

  QIconEngine* clone() const override { return new SymbolIconEngine(symbol_, normal_, selected_); }
  QString key() const override { return QStringLiteral("OskuSymbol"); }
  // Tells by name only; a known symbol may still render as an empty pixmap.
  bool isNull() override { return !Style::hasSymbol(symbol_); }

 private:
  QColor tint(QIcon::Mode mode) const {
    // Without a selected tint, the selected state uses the normal one.
    const SymbolTint& chosen = (mode == QIcon::Selected && selected_) ? *selected_ : normal_;
    QColor colour = chosen.resolve(QApplication::palette());
    // Disabled symbols fade to 40 percent of their tint's alpha. An invalid colour means untinted
    // and must stay invalid, so such symbols do not fade.
    if (mode == QIcon::Disabled && colour.isValid()) colour.setAlphaF(colour.alphaF() * 0.4f);
    return colour;
  }

  QString symbol_;
  SymbolTint normal_;
  std::optional<SymbolTint> selected_;
};

}  // namespace

QIcon symbolIcon(const QString& systemSymbol, SymbolTint normal, std::optional<SymbolTint> selected) {
  return QIcon(new SymbolIconEngine(systemSymbol, normal, selected));  // the icon owns its engine
}

}  // namespace ui
