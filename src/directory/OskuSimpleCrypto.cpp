/*
 * Decodes the text, checks its length, derives the key, opens the box and reads the result as
 * UTF-8, in that order. A step that fails returns an empty array, which the next check turns into
 * the empty text, so a caller cannot tell a wrong key from damaged input. Nothing is kept between
 * calls.
 */
#include "directory/OskuSimpleCrypto.h"

#include "platform/settings/Deployment.h"
#include "platform/text/Utf8.h"


#include <openssl/evp.h>

#include <memory>

namespace OskuSimpleCrypto {

namespace {

constexpr qsizetype kNonceLength = 12;
constexpr qsizetype kTagLength = 16;

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// Made from the pass phrase in force, so a deployment swapped in by a test
// takes effect; the digest is the same for the life of a real process.
QByteArray key() {
  const QByteArray phrase = platform::Deployment::current().databasePassphrase.toUtf8();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A failed digest gives an empty key, which openBox refuses by its length.
  if (EVP_Digest(phrase.constData(), static_cast<size_t>(phrase.size()), out, &length, EVP_sha256(), nullptr) != 1)
    return {};
  return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
}

QByteArray strictBase64(const QString& text) {
  // Characters outside Latin-1 become '?', which the alphabet check below refuses.
  const QByteArray ascii = text.toLatin1();
  // Only the standard alphabet with its padding: no white space, no missing '='.
  if (ascii.size() % 4 != 0 || text.size() != ascii.size()) return {};
  for (const char c : ascii) {
    const bool inAlphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                            c == '/' || c == '=';
    if (!inAlphabet) return {};
  }
  // The loop lets '=' through anywhere; the decoder refuses it except as closing padding.
  const auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
  return decoded ? *decoded : QByteArray();
}

QByteArray openBox(const QByteArray& box, const QByteArray& keyBytes) {
  if (keyBytes.size() != 32) return {};
  // Relies on decrypt having checked the length: a 40-byte box splits into 12 bytes of nonce, 12
  // of ciphertext and 16 of tag.
  const QByteArray nonce = box.left(kNonceLength);
  const QByteArray cipherText = box.mid(kNonceLength, box.size() - kNonceLength - kTagLength);
  QByteArray tag = box.right(kTagLength);

  const std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
  if (!context) return {};
  const auto* keyData = reinterpret_cast<const unsigned char*>(keyBytes.constData());
  const auto* nonceData = reinterpret_cast<const unsigned char*>(nonce.constData());
  // The cipher is set first without a key, because the nonce length must be known before the nonce
  // is read.
  if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) != 1 ||
      EVP_DecryptInit_ex(context.get(), nullptr, nullptr, keyData, nonceData) != 1)
    return {};

  QByteArray plain(cipherText.size() + 16, '\0');
  int written = 0;
  if (EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
                        reinterpret_cast<const unsigned char*>(cipherText.constData()),
                        static_cast<int>(cipherText.size())) != 1)
    return {};
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, tag.data()) != 1) return {};
  int finalWritten = 0;
  // The tag is compared only here, so the bytes already written to plain are dropped if it does
  // not match.
  if (EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + written, &finalWritten) != 1)
    return {};
  plain.truncate(written + finalWritten);
  return plain;
}

}  // namespace

QString decrypt(const QString& boxBase64) {
  const QByteArray box = strictBase64(boxBase64);
  if (box.size() < kNonceLength + kTagLength) return {};
  const QByteArray plain = openBox(box, key());
  if (plain.isNull()) return {};
  return platform::decodeUtf8(plain, platform::InitialBom::keep).value_or(QString());
}

}  // namespace OskuSimpleCrypto
