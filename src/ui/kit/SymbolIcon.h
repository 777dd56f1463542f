#pragma once

#include "ui/kit/SymbolTint.h"

#include <QIcon>
#include <QString>

#include <optional>

namespace ui {

// An icon that draws a system symbol at whatever size and pixel density it is
// asked for, tinted at that moment (palette roles from the application
// palette), so it stays sharp on any screen and follows palette changes. The
// selected state uses selected when one is given.
QIcon symbolIcon(const QString& systemSymbol, SymbolTint normal, std::optional<SymbolTint> selected = std::nullopt);

}  // namespace ui
