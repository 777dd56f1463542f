/*
 * Turns the text of a deployment file into a Deployment and keeps one such value for the whole
 * process. The path comes from the environment or the resource folder, the file's bytes go through
 * IniValues, and parse copies each section and key into its field. The result sits in a shared
 * slot that is filled on the first call of current(). One mutex guards that slot and the list of
 * replaced values, so loading, swapping and resetting cannot overlap.
 */
#include "platform/settings/Deployment.h"

#include "platform/files/FileTests.h"
#include "platform/files/Folders.h"
#include "platform/settings/IniValues.h"

#include <QFile>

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

// Null means not loaded yet. As a local static it is built on first use, so it is ready even when
// called during the start-up of other globals.
std::shared_ptr<const Deployment>& currentSlot() {
  static std::shared_ptr<const Deployment> slot;
  return slot;
}

}  // namespace

QString Deployment::supportAddress() const { return serviceDomain + QStringLiteral("/support"); }

QString Deployment::supportPageUrl() const {
  return QStringLiteral("https://") + serviceDomain + QStringLiteral("/support");
}

Deployment Deployment::fromFile(const QString& path) {
  if (path.isEmpty() || !exists(path)) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return parse(file.readAll());
}

Deployment Deployment::parse(const QByteArray& content) {
  const IniValues file = IniValues::parse(content);
  const auto text = [&file](const char* section, const char* key) {
    return file.value(QLatin1String(section), QLatin1String(key));
  };
  Deployment d;
  d.apiHost = text("api", "host");
  d.databaseHost = text("database", "host");
  d.databaseUserBox = text("database", "user");
  d.databasePasswordBox = text("database", "password");
  d.databasePassphrase = text("database", "passphrase");
  d.echoServiceAddress = text("location", "echo");
  d.geolocationHost = text("location", "host");
  // fromHex skips characters that are not hex digits, so the bytes may be written with blanks
  // between them.
  d.geolocationKeyTable = QByteArray::fromHex(text("location", "key_table").toLatin1());
  bool ok = false;
  // Base 0 lets the prefix choose the base: "0x1F" gives 31, "31" gives 31 and "010" gives 8. Text
  // that is no number ends as 0, and a larger one keeps its low eight bits.
  const uint keyByte = text("location", "key_byte").toUInt(&ok, 0);
  d.geolocationKeyByte = ok ? static_cast<quint8>(keyByte & 0xFF) : 0;
  d.serviceDomain = text("service", "domain");
  d.makerDomain = text("service", "maker_domain");
  d.exampleAddress = text("service", "example_address");
  d.exampleHostName = text("service", "example_host");
  d.packageDownloadHost = text("downloads", "package_host");
  d.diskImageDownloadHost = text("downloads", "disk_image_host");
  d.setupFallbackFolder = text("setup", "fallback_folder");
  for (int i = 0; i < 3; ++i) {
    // Keys count from 1 while the array counts from 0: i = 0 reads item1_title, item1_detail and
    // item1_link.
    const QByteArray prefix = "item" + QByteArray::number(i + 1) + '_';
    d.newsItems[static_cast<size_t>(i)] = DeploymentNewsItem{text("news", (prefix + "title").constData()),
                                                             text("news", (prefix + "detail").constData()),
                                                             text("news", (prefix + "link").constData())};
  }
  return d;
}

QString Deployment::filePath() {
  const QString fromEnvironment = qEnvironmentVariable("OSKU_DEPLOYMENT");
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  const QString resourceFolder = Folders::resources();
  if (resourceFolder.isEmpty()) return {};
  return joinPath(resourceFolder, QStringLiteral("deployment.ini"));
}

const Deployment& Deployment::current() {
  std::lock_guard lock(currentMutex());
  // Loading under the lock makes threads that arrive together share one read. A missing file still
  // fills the slot, with empty values, so it is not looked for again.
  if (!currentSlot()) currentSlot() = std::make_shared<const Deployment>(fromFile(filePath()));
  return *currentSlot();
}

// References handed out by current() stay valid after a test swaps the
// deployment: replaced values are kept for the life of the process.
static void retire(std::shared_ptr<const Deployment> old) {
  // Guarded by currentMutex, which both callers hold.
  static std::vector<std::shared_ptr<const Deployment>> retired;
  if (old) retired.push_back(std::move(old));
}

void Deployment::setCurrentForTests(const Deployment& deployment) {
  std::lock_guard lock(currentMutex());
  retire(std::exchange(currentSlot(), std::make_shared<const Deployment>(deployment)));
}

void Deployment::reloadForTests() {
  std::lock_guard lock(currentMutex());
  // With the slot empty, the next current() works out the path afresh, so a changed
  // OSKU_DEPLOYMENT takes effect.
  retire(std::exchange(currentSlot(), nullptr));
}

}  // namespace platform
