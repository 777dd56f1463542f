/*
 * Loads the deployment's hosts, addresses and other settings from an INI file and shares them
 * across the process as one read-only object. The first call to current() finds the file through
 * filePath(), parses it with fromFile() and stores the result; later calls return the stored
 * object. The ForTests functions replace or clear it under the same mutex.
 */
#include "platform/Deployment.h"

#include "platform/FileTests.h"
#include "platform/Folders.h"

#include <QSettings>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

std::mutex& currentMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const Deployment>& currentSlot() {
  static std::shared_ptr<const Deployment> slot;
  return slot;
}

// A missing key gives the empty text, so an incomplete file still loads.
QString text(const QSettings& file, const char* key) {
  return file.value(QLatin1String(key)).toString().trimmed();
}

}  // namespace

QString Deployment::supportAddress() const { return serviceDomain + QStringLiteral("/support"); }

QString Deployment::supportPageUrl() const {
  return QStringLiteral("https://") + serviceDomain + QStringLiteral("/support");
}

Deployment Deployment::fromFile(const QString& path) {
  Deployment d;
  // Without a file, the defaults of Deployment stand.
  if (path.isEmpty() || !exists(path)) return d;
  QSettings file(path, QSettings::IniFormat);
  d.apiHost = text(file, "api/host");
  d.databaseHost = text(file, "database/host");
  d.databaseUserBox = text(file, "database/user");
  d.databasePasswordBox = text(file, "database/password");
  // Not trimmed here, unlike the values around it, so blanks that the INI reader delivers stay
  // part of the passphrase.
  d.databasePassphrase = file.value(QStringLiteral("database/passphrase")).toString();
  d.echoServiceAddress = text(file, "location/echo");
  d.geolocationHost = text(file, "location/host");
  d.geolocationKeyTable = QByteArray::fromHex(text(file, "location/key_table").toLatin1());
  bool ok = false;
  // Base 0 lets the prefix choose the notation: "0x1F" gives 31 and "31" the same. Text that is no
  // number gives 0, and larger numbers keep only their low byte, so 0x1FF becomes 255.
  const uint keyByte = text(file, "location/key_byte").toUInt(&ok, 0);
  d.geolocationKeyByte = ok ? static_cast<quint8>(keyByte & 0xFF) : 0;
  d.serviceDomain = text(file, "service/domain");
  d.makerDomain = text(file, "service/maker_domain");
  d.exampleAddress = text(file, "service/example_address");
  d.exampleHostName = text(file, "service/example_host");
  d.packageDownloadHost = text(file, "downloads/package_host");
  d.diskImageDownloadHost = text(file, "downloads/disk_image_host");
  d.setupFallbackFolder = text(file, "setup/fallback_folder");
  for (int i = 0; i < 3; ++i) {
    // Keys count from 1: the first item reads news/item1_title, news/item1_detail and
    // news/item1_link.
    const QString prefix = QStringLiteral("news/item%1_").arg(i + 1);
    d.newsItems[static_cast<size_t>(i)] = DeploymentNewsItem{
        file.value(prefix + QStringLiteral("title")).toString(),
        file.value(prefix + QStringLiteral("detail")).toString(),
        file.value(prefix + QStringLiteral("link")).toString().trimmed()};
  }
  return d;
}

// The environment variable wins over the resource folder. An empty result is allowed, as
// fromFile() answers it with the defaults.
QString Deployment::filePath() {
  const QString fromEnvironment = qEnvironmentVariable("OSKU_DEPLOYMENT");
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  const QString resourceFolder = Folders::resources();
  if (resourceFolder.isEmpty()) return {};
  return joinPath(resourceFolder, QStringLiteral("deployment.ini"));
}

const Deployment& Deployment::current() {
  std::lock_guard lock(currentMutex());
  // The file is read with the mutex held, so simultaneous first callers wait for a single load.
  // The mutex is not recursive: nothing called from here may call current() itself.
  if (!currentSlot()) currentSlot() = std::make_shared<const Deployment>(fromFile(filePath()));
  return *currentSlot();
}

// References handed out by current() stay valid after a test swaps the
// deployment: replaced values are kept for the life of the process.
static void retire(std::shared_ptr<const Deployment> old) {
  // Guarded by currentMutex(), which both callers hold.
  static std::vector<std::shared_ptr<const Deployment>> retired;
  if (old) retired.push_back(std::move(old));
}

void Deployment::setCurrentForTests(const Deployment& deployment) {
  std::lock_guard lock(currentMutex());
  retire(std::exchange(currentSlot(), std::make_shared<const Deployment>(deployment)));
}

void Deployment::reloadForTests() {
  std::lock_guard lock(currentMutex());
  // The empty slot makes the next current() look up the path and read the file again.
  retire(std::exchange(currentSlot(), nullptr));
}

}  // namespace platform
