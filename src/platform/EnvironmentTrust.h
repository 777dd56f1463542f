#pragma once

namespace platform {

// Qt's TLS sessions read the machine's certificate folders only, while
// OpenSSL's default store (which the database stream uses) also honours
// SSL_CERT_FILE and SSL_CERT_DIR. Adding the certificates those variables name
// to Qt's default TLS configuration gives every connection of the process the
// same trust.
//
// Reading them can take a good part of a second where the variables name the
// whole system store, as managed machines do, so the application starts the
// work on a worker thread at start-up and every Qt session waits for it before
// its first request (at once when it is done, as it is by then).
void startTrustingCertificatesNamedByEnvironment();

// Returns once the certificates started above are part of Qt's default TLS
// configuration; starts the work first when nobody has. Any thread.
void awaitCertificatesNamedByEnvironment();

// Reads the variables as they are now and waits for the result: the start and
// the wait in one call.
void trustCertificatesNamedByEnvironment();

}  // namespace platform
