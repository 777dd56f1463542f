#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// Seals bytes the way a deployment stores its database account: AES-256-GCM
// under the SHA-256 digest of the pass phrase, Base64 of nonce + ciphertext + tag.
QString sealForDeployment(const QByteArray& plain, const QString& passphrase);

// The raw box (nonce + ciphertext + tag) before Base64.
QByteArray sealBox(const QByteArray& plain, const QString& passphrase);

}  // namespace testsupport
