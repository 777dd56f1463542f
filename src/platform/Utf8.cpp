/*
 * Decodes UTF-8 strictly: a malformed sequence makes the whole result absent instead of leaving
 * replacement characters in the text.
 */
#include "platform/Utf8.h"

#include <QStringDecoder>

namespace platform {

std::optional<QString> decodeUtf8(const QByteArray& bytes, InitialBom bom) {
  QStringDecoder::Flags flags = QStringDecoder::Flag::Stateless;
  if (bom == InitialBom::keep) flags |= QStringDecoder::Flag::ConvertInitialBom;
  QStringDecoder decoder(QStringDecoder::Utf8, flags);
  // The decoding runs on conversion to QString, so hasError() must come after it.
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace platform
