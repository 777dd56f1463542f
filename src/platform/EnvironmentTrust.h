#pragma once

namespace platform {

// Qt's TLS sessions read the machine's certificate folders only, while
// OpenSSL's default store (which the database stream uses) also honours
// SSL_CERT_FILE and SSL_CERT_DIR. Adding the certificates those variables name
// to Qt's default TLS configuration gives every connection of the process the
// same trust. Call once at start, before the first request.
void trustCertificatesNamedByEnvironment();

}  // namespace platform
