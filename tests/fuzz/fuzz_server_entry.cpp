// A stored server entry read back from arbitrary JSON.
#include "FuzzInput.h"
#include "session/servers/ServerEntry.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QJsonDocument document = QJsonDocument::fromJson(fuzzBytes(data, size));
  if (!document.isObject()) return 0;
  const auto entry = ServerEntry::decode(document.object());
  if (!entry) return 0;
  // What decodes encodes to a form that decodes to the same entry, also after
  // a trip through JSON text.
  if (ServerEntry::decode(entry->encode()) != entry) __builtin_trap();
  const QJsonDocument written(entry->encode());
  if (ServerEntry::decode(QJsonDocument::fromJson(written.toJson()).object()) != entry) __builtin_trap();
  return 0;
}
