#include "platform/net/EnvironmentTrust.h"

#include "platform/threading/MainThread.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// One read of the variables, and the work that waits for it.
struct Reading {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::vector<std::function<void()>> waiting;  // for the GUI thread
  // Set when the application goes: the reader gives up at its next file and
  // its result is dropped.
  std::atomic<bool> stopped = false;
};

struct Reader {
  std::shared_ptr<Reading> reading;
  std::future<void> worker;
};

void stopReaders(std::vector<Reader> readers);

struct Readings {
  std::mutex mutex;
  std::shared_ptr<Reading> current;
  std::vector<Reader> readers;

  std::mutex stepMutex;
  std::function<void(int, int)> step;  // tests only

  // Without an application object the readers are stopped here, at the
  // latest; Qt's and OpenSSL's own teardown may have begun by then.
  ~Readings() { stopReaders(std::move(readers)); }
};

Readings& readings() {
  static Readings state;
  return state;
}

void reachStep(int filesRead, int files) {
  Readings& state = readings();
  std::function<void(int, int)> step;
  {
    const std::lock_guard lock(state.stepMutex);
    step = state.step;
  }
  if (step) step(filesRead, files);
}

// Reads the named file, and every file in the named folders, once each: a
// system folder holds each certificate under its own name and again under
// hash-named links, and its bundle file is often the one SSL_CERT_FILE names.
QList<QSslCertificate> readCertificatesNamedByEnvironment(const QString& file, const QString& folders,
                                                          const Reading& reading) {
  QStringList paths;
  if (!file.isEmpty()) paths.append(file);
  for (const QString& folder : folders.split(u':', Qt::SkipEmptyParts)) {
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& entry : entries) paths.append(entry.filePath());
  }
  QList<QSslCertificate> certificates;
  QSet<QString> readFiles;
  QSet<QByteArray> seen;
  const int files = static_cast<int>(paths.size());
  for (int filesRead = 0; filesRead < files; ++filesRead) {
    reachStep(filesRead, files);
    if (reading.stopped) return {};
    const QString target = QFileInfo(paths.at(filesRead)).canonicalFilePath();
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
  reachStep(files, files);
  return certificates;
}

void addToDefaultConfiguration(const QList<QSslCertificate>& certificates) {
  if (certificates.isEmpty()) return;
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificates(certificates);
  QSslConfiguration::setDefaultConfiguration(configuration);
}

void readAndTrust(Reading& reading, const QString& file, const QString& folders) {
  const QList<QSslCertificate> certificates = readCertificatesNamedByEnvironment(file, folders, reading);
  if (reading.stopped) return;  // whoever stopped the read ends it
  addToDefaultConfiguration(certificates);
  std::vector<std::function<void()>> waiting;
  {
    const std::lock_guard readingLock(reading.mutex);
    reading.done = true;
    waiting.swap(reading.waiting);
  }
  reading.finished.notify_all();
  for (std::function<void()>& then : waiting) runOnMainThread(std::move(then));
}

// Stops every read still at work and waits for its thread. Whoever waits for
// a stopped read goes on without its certificates; the work queued for its
// end is dropped on the calling thread.
void stopReaders(std::vector<Reader> readers) {
  for (Reader& reader : readers) reader.reading->stopped = true;
  for (Reader& reader : readers) {
    reader.worker.wait();
    std::vector<std::function<void()>> dropped;
    {
      const std::lock_guard lock(reader.reading->mutex);
      reader.reading->done = true;
      dropped.swap(reader.reading->waiting);
    }
    reader.reading->finished.notify_all();
  }
}

// Runs as the application object goes, on its thread, while Qt's TLS backend
// and OpenSSL are still in place.
void stopReadersBeforeTheApplicationEnds() {
  std::vector<Reader> readers;
  {
    Readings& state = readings();
    const std::lock_guard lock(state.mutex);
    // The stopped read stays the current one: nothing asked of it from now
    // on waits, and no reader starts while the application goes.
    readers.swap(state.readers);
  }
  stopReaders(std::move(readers));
}

std::shared_ptr<Reading> startReading() {
  auto reading = std::make_shared<Reading>();
  const QString file = qEnvironmentVariable("SSL_CERT_FILE");
  const QString folders = qEnvironmentVariable("SSL_CERT_DIR");
  Readings& state = readings();
  const std::lock_guard lock(state.mutex);
  state.current = reading;
  if (file.isEmpty() && folders.isEmpty()) {
    reading->done = true;
    return reading;
  }
  std::erase_if(state.readers, [](const Reader& finished) {
    return finished.worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  // Qt runs its post routines as the application object goes and then forgets
  // them; a routine added by a later read finds only its own reader left.
  if (QCoreApplication::instance() != nullptr) qAddPostRoutine(stopReadersBeforeTheApplicationEnds);
  state.readers.push_back(
      {reading, std::async(std::launch::async, [reading, file, folders] { readAndTrust(*reading, file, folders); })});
  return reading;
}

std::shared_ptr<Reading> currentReading() {
  {
    Readings& state = readings();
    const std::lock_guard lock(state.mutex);
    if (state.current) return state.current;
  }
  return startReading();
}

}  // namespace

void setCertificateReadStepForTests(std::function<void(int filesRead, int files)> step) {
  Readings& state = readings();
  const std::lock_guard lock(state.stepMutex);
  state.step = std::move(step);
}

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
  then();
}

void awaitCertificatesNamedByEnvironment() {
  const std::shared_ptr<Reading> reading = currentReading();
  std::unique_lock lock(reading->mutex);
  reading->finished.wait(lock, [&reading] { return reading->done; });
}

void trustCertificatesNamedByEnvironment() {
  startReading();
  awaitCertificatesNamedByEnvironment();
}

}  // namespace platform
