#include "platform/text/Utf8.h"

#include <QStringDecoder>

#include <algorithm>

namespace platform {

std::optional<QString> decodeUtf8(QByteArrayView bytes, InitialBom bom) {
  // Most text (database values, addresses, tool output) is plain ASCII, which
  // is valid UTF-8 and holds no byte-order mark; it skips the decoder's setup.
  if (std::all_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<signed char>(byte) >= 0; }))
    return QString::fromLatin1(bytes);
  QStringDecoder::Flags flags = QStringDecoder::Flag::Stateless;
  if (bom == InitialBom::keep) flags |= QStringDecoder::Flag::ConvertInitialBom;
  QStringDecoder decoder(QStringDecoder::Utf8, flags);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace platform
