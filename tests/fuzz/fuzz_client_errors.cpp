// The client's error output: its strict UTF-8 decoding and every
// classification made from the text.
#include "FuzzInput.h"
#include "platform/text/Utf8.h"
#include "session/client/FreeRDPErrorClassifier.h"
#include "session/client/FreeRDPPasswordInput.h"

namespace {

// Valid UTF-8 decodes to text that encodes back to the same bytes; anything
// else (overlong forms, surrogates, cut-off sequences) must be refused.
void checkRoundTrip(const QByteArray& bytes) {
  const auto kept = platform::decodeUtf8(bytes, platform::InitialBom::keep);
  const auto dropped = platform::decodeUtf8(bytes, platform::InitialBom::drop);
  if (kept.has_value() != dropped.has_value()) __builtin_trap();
  if (!kept) return;
  if (kept->toUtf8() != bytes) __builtin_trap();
  const bool bom = bytes.startsWith("\xEF\xBB\xBF");
  if (dropped->toUtf8() != (bom ? bytes.mid(3) : bytes)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray output = fuzzBytes(data, size);
  checkRoundTrip(output);

  // The client's password prompt is no error text; whatever follows it is.
  const QString text = FreeRDPErrorClassifier::errorText(output);
  const QByteArray afterPrompt = FreeRDPPasswordInput::withoutPrompt(output);
  if (text.isEmpty() && !afterPrompt.isEmpty() && !afterPrompt.startsWith("\xEF\xBB\xBF")) __builtin_trap();
  FreeRDPErrorClassifier::callsForCertificateRetry(text);
  FreeRDPErrorClassifier::callsForTLSRetry(text);
  const auto [title, message] = FreeRDPErrorClassifier::classify(text, QStringLiteral("support.example.test"));
  if (title.isEmpty() || message.isEmpty()) __builtin_trap();
  return 0;
}
