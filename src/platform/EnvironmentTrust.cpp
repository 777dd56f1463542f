#include "platform/EnvironmentTrust.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>

#include <future>
#include <mutex>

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
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty() || readFiles.contains(target)) continue;
    readFiles.insert(target);
    for (const QSslCertificate& certificate :
         QSslCertificate::fromPath(target, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString)) {
      const QByteArray digest = certificate.digest(QCryptographicHash::Sha256);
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
  QSslConfiguration::setDefaultConfiguration(configuration);
}

std::mutex& pendingMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_future<void>& pending() {
  static std::shared_future<void> work;
  return work;
}

}  // namespace

void startTrustingCertificatesNamedByEnvironment() {
  const QString file = qEnvironmentVariable("SSL_CERT_FILE");
  const QString folders = qEnvironmentVariable("SSL_CERT_DIR");
  std::shared_future<void> work;
  if (file.isEmpty() && folders.isEmpty()) {
    std::promise<void> nothingToDo;
    nothingToDo.set_value();
    work = nothingToDo.get_future().share();
  } else {
    work = std::async(std::launch::async, [file, folders] {
             addToDefaultConfiguration(readCertificatesNamedByEnvironment(file, folders));
           }).share();
  }
  const std::lock_guard lock(pendingMutex());
  pending() = std::move(work);
}

void awaitCertificatesNamedByEnvironment() {
  std::shared_future<void> work;
  {
    const std::lock_guard lock(pendingMutex());
    work = pending();
  }
  if (!work.valid()) {
    startTrustingCertificatesNamedByEnvironment();
    const std::lock_guard lock(pendingMutex());
    work = pending();
  }
  work.wait();
}

void trustCertificatesNamedByEnvironment() {
  startTrustingCertificatesNamedByEnvironment();
  awaitCertificatesNamedByEnvironment();
}

}  // namespace platform
