#pragma once

#include <QByteArray>
#include <QString>

#include <array>

namespace platform {

// One built-in news item of the launcher.
struct DeploymentNewsItem {
  QString title;
  QString detail;
  QString link;  // empty: no link
};

// Every value that belongs to a deployment rather than to the code, read from
// deployment.ini. A missing value is empty; whatever depends on it fails the
// way its own rules say (an address that is not a valid URL does nothing).
struct Deployment {
  QString apiHost;                     // [api] host
  QString databaseHost;                // [database] host
  QString databaseUserBox;             // [database] user: Base64 AES-GCM box
  QString databasePasswordBox;         // [database] password: Base64 AES-GCM box
  QString databasePassphrase;          // [database] passphrase
  QString echoServiceAddress;          // [location] echo: full https address
  QString geolocationHost;             // [location] host
  QByteArray geolocationKeyTable;      // [location] key_table: hex text of the masked key bytes
  quint8 geolocationKeyByte = 0;       // [location] key_byte: the mask byte
  QString serviceDomain;               // [service] domain: web domain of the service
  QString makerDomain;                 // [service] maker_domain
  QString exampleAddress;              // [service] example_address
  QString exampleHostName;             // [service] example_host
  QString packageDownloadHost;         // [downloads] package_host
  QString diskImageDownloadHost;       // [downloads] disk_image_host
  QString setupFallbackFolder;         // [setup] fallback_folder
  std::array<DeploymentNewsItem, 3> newsItems;  // [news] item1_title, item1_detail, item1_link, ...

  // The support address as alert messages write it: domain + "/support", no scheme.
  QString supportAddress() const;
  // The support page: "https://" + domain + "/support".
  QString supportPageUrl() const;

  // The deployment in a file; a missing or unreadable file gives empty values.
  static Deployment fromFile(const QString& path);
  // The deployment in the text of a file, read as IniValues reads it: every
  // value verbatim, so a pass phrase may hold any character.
  static Deployment parse(const QByteArray& content);

  // The file in force: OSKU_DEPLOYMENT when set, else <resources>/deployment.ini.
  static QString filePath();
  // The deployment read once from filePath(); tests may replace it.
  static const Deployment& current();
  static void setCurrentForTests(const Deployment& deployment);
  static void reloadForTests();
};

}  // namespace platform
