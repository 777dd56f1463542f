#pragma once

#include "platform/net/ByteStream.h"

#include <algorithm>

// A MySQL stream over fuzzer bytes: reads hand out the bytes in pieces of at
// most pieceSize, writes succeed and are forgotten, TLS is fixed up front.
class MemoryStream final : public platform::ByteStream {
 public:
  MemoryStream(QByteArray bytes, qsizetype pieceSize, bool secure)
      : bytes_(std::move(bytes)), pieceSize_(std::max<qsizetype>(pieceSize, 1)), secure_(secure) {}

  qsizetype readSome(char* buffer, qsizetype maxBytes) override {
    const qsizetype take = std::min({maxBytes, pieceSize_, bytes_.size() - at_});
    if (take <= 0) return 0;
    std::copy_n(bytes_.constData() + at_, take, buffer);
    at_ += take;
    return take;
  }
  bool writeAll(const QByteArray&) override { return true; }
  bool startTls() override { return secure_; }
  bool isSecure() const override { return secure_; }

 private:
  QByteArray bytes_;
  qsizetype at_ = 0;
  qsizetype pieceSize_;
  bool secure_;
};
