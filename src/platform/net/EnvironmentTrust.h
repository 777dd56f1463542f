#pragma once

#include <functional>

namespace platform {

// Qt's TLS sessions read the machine's certificate folders only, while
// OpenSSL's default store (which the database stream uses) also honours
// SSL_CERT_FILE and SSL_CERT_DIR. Adding the certificates those variables name
// to Qt's default TLS configuration gives every connection of the process the
// same trust.
//
// Where the variables name the whole system store, as on many managed
// machines, reading it takes a good part of a second. So the application
// starts the read on a worker thread once its first window is on screen, and
// the Qt sessions hold each request until the read is done (at once, as it
// usually is by then). A read still at work when the application object goes
// is stopped there, and its thread joined, before Qt's TLS backend and
// OpenSSL are torn down; what waited for it goes without the certificates.

// Starts the read, once per process; later calls do nothing.
void startTrustingCertificatesNamedByEnvironment();

// Runs `then` on the calling GUI thread once the certificates are trusted: at
// once when they are, otherwise from the event loop when the read ends.
// Starts the read when nobody has.
void whenCertificatesNamedByEnvironmentTrusted(std::function<void()> then);

// Returns once the certificates are trusted; any thread. Starts the read when
// nobody has.
void awaitCertificatesNamedByEnvironment();

// Reads the variables as they are now, again, and waits for the result.
void trustCertificatesNamedByEnvironment();

// Test-only: the reader calls `step` on its own thread before it reads each
// file (filesRead of files) and once more before it trusts what it read
// (filesRead == files). A test holds the reader there to quit mid-read.
void setCertificateReadStepForTests(std::function<void(int filesRead, int files)> step);

}  // namespace platform
