#pragma once

#include <QString>

// Opens the enciphered database account of the deployment.
namespace OskuSimpleCrypto {

// Base64 of an AES-256-GCM box (12-byte nonce, ciphertext, 16-byte tag) in,
// plain text out. The key is the SHA-256 digest of the deployment's pass
// phrase. Every failure gives the empty text and nothing else.
QString decrypt(const QString& boxBase64);

}  // namespace OskuSimpleCrypto
