#include "session/client/FreeRDPPasswordInput.h"

namespace FreeRDPPasswordInput {

namespace {

constexpr char kPrompt[] = "Password: ";

}  // namespace

bool fitsTheClient(const QString& password) {
  // A broken UTF-16 character would reach the client as another character.
  if (!password.isValidUtf16()) return false;
  for (const QChar c : password) {
    if (c == u'\n' || c == u'\r' || c == u'\0') return false;
  }
  return password.toUtf8().size() <= kLongestPasswordBytes;
}

QByteArray payload(const QString& password) { return password.toUtf8() + '\n'; }

QByteArray withoutPrompt(const QByteArray& errorOutput) {
  return errorOutput.startsWith(kPrompt) ? errorOutput.mid(qsizetype(sizeof kPrompt) - 1) : errorOutput;
}

}  // namespace FreeRDPPasswordInput
