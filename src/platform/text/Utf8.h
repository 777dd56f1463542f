#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace platform {

// What happens to a byte-order mark at the start of the bytes.
enum class InitialBom {
  drop,  // removed, as Qt's decoders do by default
  keep,  // kept as the character U+FEFF
};

// The text of bytes that are valid UTF-8 throughout; nullopt otherwise. A
// sequence cut off at the end is invalid, not input held back for later.
std::optional<QString> decodeUtf8(QByteArrayView bytes, InitialBom bom = InitialBom::drop);

}  // namespace platform
