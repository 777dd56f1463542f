/*
 * Encrypts test data with OpenSSL into one self-contained byte string, which sealForDeployment()
 * turns into text. The nonce travels in front and the tag at the end, so the pass phrase is all a
 * reader needs besides the box. Five plain bytes give 12 + 5 + 16 = 33 bytes, or 44 Base64
 * characters.
 */
#include "support/SealedBox.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace testsupport {

namespace {

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

}  // namespace

QByteArray sealBox(const QByteArray& plain, const QString& passphrase) {
  const QByteArray phrase = passphrase.toUtf8();
  unsigned char key[32];
  unsigned int keyLength = 0;
  EVP_Digest(phrase.constData(), static_cast<size_t>(phrase.size()), key, &keyLength, EVP_sha256(), nullptr);
  // Drawn anew on each call, so sealing the same bytes twice gives different boxes.
  unsigned char nonce[12];
  RAND_bytes(nonce, sizeof nonce);

  const std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
  // The cipher is set without key or nonce first, because the nonce length must be known before
  // the nonce is handed over.
  EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, sizeof nonce, nullptr);
  EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key, nonce);
  QByteArray cipherText(plain.size() + 16, '\0');
  int written = 0;
  EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(cipherText.data()), &written,
                    reinterpret_cast<const unsigned char*>(plain.constData()), static_cast<int>(plain.size()));
  int finalWritten = 0;
  EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(cipherText.data()) + written, &finalWritten);
  cipherText.truncate(written + finalWritten);
  // The tag covers the whole ciphertext and can be fetched only after the final step.
  QByteArray tag(16, '\0');
  EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data());
  return QByteArray(reinterpret_cast<const char*>(nonce), sizeof nonce) + cipherText + tag;
}

QString sealForDeployment(const QByteArray& plain, const QString& passphrase) {
  return QString::fromLatin1(sealBox(plain, passphrase).toBase64());
}

}  // namespace testsupport
