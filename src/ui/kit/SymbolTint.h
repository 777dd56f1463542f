#pragma once

#include <QColor>
#include <QPalette>

#include <optional>

namespace ui {

// What a symbol is tinted with: nothing (its own colours), a fixed colour, or
// a role of the palette in force where and when it is drawn, so that a
// palette or theme change reaches the symbol at its next paint.
class SymbolTint {
 public:
  SymbolTint() = default;
  SymbolTint(const QColor& colour) : colour_(colour) {}  // NOLINT: a colour is a tint
  SymbolTint(QPalette::ColorRole role) : role_(role) {}  // NOLINT: so is a palette role

  QColor resolve(const QPalette& palette) const { return role_ ? palette.color(*role_) : colour_; }

 private:
  QColor colour_;
  std::optional<QPalette::ColorRole> role_;
};

}  // namespace ui
