/*
 * Builds the user's text for an install failure: copy failures prefix the payload, file-system
 * failures pass it through, a missing runtime ignores it.
 */
#include "runtime/InstallError.h"

namespace OskuBundledRuntime {

QString InstallError::description() const {
  switch (kind_) {
    case Kind::copyFailed:
      return QStringLiteral("Could not prepare bundled tools: ") + payload_;
    case Kind::missingBundledRuntime:
      return QStringLiteral("Bundled tools are not in this build.");
    case Kind::fileSystem:
      return payload_;
  }
  return payload_;
}

}  // namespace OskuBundledRuntime
