#pragma once

#include "ui/kit/SymbolTint.h"

#include <QLabel>

namespace ui {

// A system symbol in a square of side device-independent pixels. It is drawn
// for the density of whatever it is painted on and in the tint its palette
// gives now, so a move to another screen, a palette change or an icon-theme
// change shows at the next paint; pixmap() holds the picture for the
// widget's own screen.
class SymbolView : public QLabel {
  Q_OBJECT
 public:
  SymbolView(const QString& systemSymbol, int side, SymbolTint tint, QWidget* parent = nullptr);

  const QString& symbolName() const { return symbol_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap render(qreal devicePixelRatio) const;
  void refresh();

  QString symbol_;
  int side_;
  SymbolTint tint_;
};

}  // namespace ui
