#pragma once

#include <openssl/ssl.h>

#include <memory>

namespace platform {

// The TLS client settings every database connection shares: peer verification
// against the default trust store. Building them costs more than a whole
// loopback handshake, so they are made once per trust-store location
// (SSL_CERT_FILE, SSL_CERT_DIR) and reused; connections themselves are not.
// Null when OpenSSL cannot make them.
std::shared_ptr<SSL_CTX> tlsClientContext();

}  // namespace platform
