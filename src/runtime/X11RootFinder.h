#pragma once

#include <QString>

#include <optional>

namespace OskuBundledRuntime {

// The first folder named "X11" inside a folder named "opt" that holds
// "bin/Xquartz", searching depth first with names in sorted order. Hidden
// entries are skipped and symbolic links are not followed, so an unpacked
// package cannot lead the search outside itself or round in a loop.
std::optional<QString> findX11Root(const QString& under);

}  // namespace OskuBundledRuntime
