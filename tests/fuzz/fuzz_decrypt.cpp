// Account decryption of arbitrary text and of arbitrary boxes.
#include "directory/OskuSimpleCrypto.h"
#include "platform/settings/Deployment.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::Deployment deployment;
  deployment.databasePassphrase = QStringLiteral("fuzzing pass phrase");
  platform::Deployment::setCurrentForTests(deployment);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  OskuSimpleCrypto::decrypt(QString::fromLatin1(bytes));
  // A well-formed Base64 text always reaches the cipher.
  if (!OskuSimpleCrypto::decrypt(QString::fromLatin1(bytes.toBase64())).isEmpty()) __builtin_trap();
  return 0;
}
