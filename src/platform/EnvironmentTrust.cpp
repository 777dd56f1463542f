/*
 * Adds the certificates named by SSL_CERT_FILE and SSL_CERT_DIR to Qt's default TLS configuration,
 * reading them on a worker thread. Each read has a shared Reading that records whether it is done
 * and which callbacks wait for it. Callers can start the read early, pass a callback, or block
 * until it ends; they join the current read if there is one. Code that needs the certificates must
 * wait before it opens connections.
 */
#include "platform/EnvironmentTrust.h"

#include "platform/MainThread.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// Reads the named file, and every file in the named folders, once each: a
// system folder holds each certificate under its own name and again under
// hash-named links, and its bundle file is often the one SSL_CERT_FILE names.
QList<QSslCertificate> readCertificatesNamedByEnvironment(const QString& file, const QString& folders) {
  QStringList paths;
  if (!file.isEmpty()) paths.append(file);
  for (const QString& folder : folders.split(u':', Qt::SkipEmptyParts)) {
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& entry : entries) paths.append(entry.filePath());
  }
  QList<QSslCertificate> certificates;
  QSet<QString> readFiles;
  QSet<QByteArray> seen;
  for (const QString& path : paths) {
    // Resolves links, so a hash-named link and the file it points to count as one. The path is
    // empty when the file does not exist.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty() || readFiles.contains(target)) continue;
    readFiles.insert(target);
    // FixedString takes the path literally; characters such as * or [ in a file name are not
    // wildcards.
    for (const QSslCertificate& certificate :
         QSslCertificate::fromPath(target, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString)) {
      const QByteArray digest = certificate.digest(QCryptographicHash::Sha256);
      // Catches the same certificate in different files, such as a bundle and a file of its own.
      if (seen.contains(digest)) continue;
      seen.insert(digest);
      certificates.append(certificate);
    }
  }
  return certificates;
}

void addToDefaultConfiguration(const QList<QSslCertificate>& certificates) {
  if (certificates.isEmpty()) return;
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificates(certificates);
  // defaultConfiguration() returns a copy, so the addition takes effect only once it is set back.
  // Sockets that already exist keep their old configuration.
  QSslConfiguration::setDefaultConfiguration(configuration);
}

// One read of the variables, and the work that waits for it.
struct Reading {
  // Guards done and waiting once the reading is shared.
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::vector<std::function<void()>> waiting;  // for the GUI thread
};

struct Readings {
  std::mutex mutex;
  std::shared_ptr<Reading> current;
  std::vector<std::future<void>> workers;  // their threads are joined at exit
};

Readings& readings() {
  static Readings state;
  return state;
}

std::shared_ptr<Reading> startReading() {
  auto reading = std::make_shared<Reading>();
  const QString file = qEnvironmentVariable("SSL_CERT_FILE");
  const QString folders = qEnvironmentVariable("SSL_CERT_DIR");
  Readings& state = readings();
  const std::lock_guard lock(state.mutex);
  state.current = reading;
  if (file.isEmpty() && folders.isEmpty()) {
    // No lock on the reading is needed: other threads reach it through state.current, whose mutex
    // is still held here.
    reading->done = true;
    return reading;
  }
  // The future has to be kept, because the destructor of one from std::async waits for its task
  // and dropping it would block the caller for the whole read.
  state.workers.push_back(std::async(std::launch::async, [reading, file, folders] {
    addToDefaultConfiguration(readCertificatesNamedByEnvironment(file, folders));
    std::vector<std::function<void()>> waiting;
    {
      const std::lock_guard readingLock(reading->mutex);
      // Set only after the certificates are installed. Setting done and taking the list under one
      // lock means a callback is either in the list or sees done, so none is lost or run twice.
      reading->done = true;
      waiting.swap(reading->waiting);
    }
    reading->finished.notify_all();
    for (std::function<void()>& then : waiting) runOnMainThread(std::move(then));
  }));
  return reading;
}

std::shared_ptr<Reading> currentReading() {
  {
    Readings& state = readings();
    const std::lock_guard lock(state.mutex);
    if (state.current) return state.current;
  }
  // The lock above is released first, since startReading takes the same non-recursive mutex.
  return startReading();
}

}  // namespace

void startTrustingCertificatesNamedByEnvironment() { currentReading(); }

void whenCertificatesNamedByEnvironmentTrusted(std::function<void()> then) {
  const std::shared_ptr<Reading> reading = currentReading();
  {
    const std::lock_guard lock(reading->mutex);
    if (!reading->done) {
      reading->waiting.push_back(std::move(then));
      return;
    }
  }
  // When the read is already done, the callback runs at once on the calling thread, not the main
  // thread. The lock is free by now, so it may call back into these functions.
  then();
}

void awaitCertificatesNamedByEnvironment() {
  const std::shared_ptr<Reading> reading = currentReading();
  std::unique_lock lock(reading->mutex);
  // The predicate lets a caller that arrives after the notification return at once. Queued
  // callbacks may still be pending when this returns.
  reading->finished.wait(lock, [&reading] { return reading->done; });
}

void trustCertificatesNamedByEnvironment() {
  // Starts a new read even if one has finished, so changed variables are picked up. Callers
  // waiting on an earlier read hold their own pointer to it and are still released by it.
  startReading();
  awaitCertificatesNamedByEnvironment();
}

}  // namespace platform
