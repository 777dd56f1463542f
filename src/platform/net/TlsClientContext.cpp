/*
 * Builds a verifying client context and keeps the latest in a mutex-guarded static, keyed by two
 * environment values. Callers share ownership, so a replaced context lives until its last holder
 * drops it.
 */
#include "platform/net/TlsClientContext.h"

#include <QByteArray>
#include <QtGlobal>

#include <mutex>
#include <utility>

namespace platform {

namespace {

struct Cached {
  QByteArray certFile;
  QByteArray certDir;
  std::shared_ptr<SSL_CTX> context;
};

std::shared_ptr<SSL_CTX> makeContext() {
  std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!context || SSL_CTX_set_default_verify_paths(context.get()) != 1) return nullptr;
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  return context;
}

}  // namespace

std::shared_ptr<SSL_CTX> tlsClientContext() {
  static std::mutex mutex;
  static Cached cached;
  // The default paths follow these variables, so a change of either means
  // another trust store.
  QByteArray certFile = qgetenv("SSL_CERT_FILE");
  QByteArray certDir = qgetenv("SSL_CERT_DIR");
  std::lock_guard lock(mutex);
  // A failed build is cached as null, which fails the first test here, so the next call tries
  // again.
  if (!cached.context || cached.certFile != certFile || cached.certDir != certDir) {
    cached = Cached{std::move(certFile), std::move(certDir), makeContext()};
  }
  return cached.context;
}

}  // namespace platform
