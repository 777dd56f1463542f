/*
 * Sets up tests that run an RDPManager against a local nginx, and records what the manager logs
 * and publishes. The CA and nginx are static and outlive the suites, while the home folder, log
 * capture and deployment are renewed for each test. SetUp also puts the served files back to a
 * known state, since an earlier test may have changed them on the shared server. The JSON builders
 * make replies to serve, and the wait helpers run the event loop until the manager's status
 * matches.
 */
#include "support/ServerListFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <chrono>
#include <functional>

namespace serverlist {

namespace {

QMutex& logMutex() {
  static QMutex mutex;
  return mutex;
}

// Static because a Qt message handler is a plain function with no object to write to. All
// LogCapture objects therefore share this list, and access to it goes through logMutex().
QStringList& captured() {
  static QStringList lines;
  return lines;
}

}  // namespace

// Empties the shared list before installing the handler, so lines left by an earlier capture do
// not appear in this one.
LogCapture::LogCapture() {
  QMutexLocker lock(&logMutex());
  captured().clear();
  previous_ = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture() { qInstallMessageHandler(previous_); }

// Keeps one logging category and drops the rest without passing it to previous_, so other Qt
// messages are silent during a capture. Only critical messages get "error: "; a warning "x" is
// stored as "info: x". The lock is needed because Qt calls the handler on whichever thread logs.
void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (context.category == nullptr || QByteArray(context.category) != "com.brevandt.osku.RDPConnection") return;
  const QString level = type == QtCriticalMsg ? QStringLiteral("error: ") : QStringLiteral("info: ");
  QMutexLocker lock(&logMutex());
  captured().append(level + message);
}

void LogCapture::clear() {
  QMutexLocker lock(&logMutex());
  captured().clear();
}

QStringList LogCapture::lines() const {
  QMutexLocker lock(&logMutex());
  return captured();
}

// Adds to a copy of the default configuration and installs that copy, so the CAs already there
// stay. Only connections that take the default configuration afterwards see the new one.
void trustInThisProcess(const QString& caFile) {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificates(QSslCertificate::fromPath(caFile));
  QSslConfiguration::setDefaultConfiguration(configuration);
}

platform::Deployment loopbackDeployment() {
  platform::Deployment deployment;
  deployment.apiHost = QStringLiteral("127.0.0.1");
  deployment.echoServiceAddress = QStringLiteral("https://127.0.0.1:8443/");
  deployment.geolocationHost = QStringLiteral("127.0.0.1:8443");
  deployment.geolocationKeyByte = kKeyByte;
  QByteArray table = kKey.toUtf8();
  // Stores the key XORed with kKeyByte: 't' (0x74) becomes 0x55, and the same XOR with 0x21 turns
  // it back into 0x74.
  for (char& byte : table) byte = static_cast<char>(byte ^ kKeyByte);
  deployment.geolocationKeyTable = table;
  deployment.newsItems = {platform::DeploymentNewsItem{"Built-in one", "First", ""},
                          platform::DeploymentNewsItem{"Built-in two", "Second", ""},
                          platform::DeploymentNewsItem{"Built-in three", "Third", ""}};
  return deployment;
}

std::unique_ptr<testsupport::TestCertificateAuthority> ServerListTest::authority_;
std::unique_ptr<testsupport::NginxServer> ServerListTest::nginx_;

namespace {

// The peers start with the first suite that needs them and stop at the end of
// the program, while the application object still exists: every suite of a
// program shares one CA (trusted once) and one nginx.
class PeersEnvironment : public ::testing::Environment {
 public:
  explicit PeersEnvironment(std::function<void()> stop) : stop_(std::move(stop)) {}
  void TearDown() override { stop_(); }

 private:
  std::function<void()> stop_;
};

}  // namespace

// The first suite creates the peers and later ones return at once. If creation failed, authority_
// is still set, so it is not tried again and the check in SetUp fails each test instead.
void ServerListTest::SetUpTestSuite() {
  if (authority_) return;
  ::testing::AddGlobalTestEnvironment(new PeersEnvironment([] {  // gtest owns environments
    // Stops nginx before dropping the CA it was constructed from, the reverse of their creation.
    nginx_.reset();
    authority_.reset();
  }));
  authority_ = std::make_unique<testsupport::TestCertificateAuthority>();
  ASSERT_TRUE(authority_->isValid()) << "openssl could not make the test CA";
  trustInThisProcess(authority_->caCertificate());
  nginx_ = std::make_unique<testsupport::NginxServer>(*authority_);
  ASSERT_TRUE(nginx_->ok()) << nginx_->failure().toStdString();
}

// Empty on purpose: the peers must survive for the next suite, and PeersEnvironment stops them.
void ServerListTest::TearDownTestSuite() {}

void ServerListTest::SetUp() {
  ASSERT_TRUE(nginx_ && nginx_->ok());
  home_ = std::make_unique<testsupport::IsolatedHome>();
  log_ = std::make_unique<LogCapture>();
  platform::Deployment::setCurrentForTests(loopbackDeployment());
  nginx_->serve("metadata.json", metadataJson({}));
  nginx_->remove("metadata-error.json");
  nginx_->serve("echo.txt", "127.0.0.1\n");
  nginx_->serve("geo.txt", "52.52,13.405\n");
  // Comes last, so requestsTo() reports only requests made after this setup.
  nginx_->clearRequestLog();
}

// Also runs when SetUp stopped at its first check; the pointers are then null and resetting them
// does nothing.
void ServerListTest::TearDown() {
  log_.reset();
  home_.reset();
  platform::Deployment::reloadForTests();
}

std::shared_ptr<RDPManager> ServerListTest::startManager(const QString& username, const QString& password) {
  auto manager = RDPManager::create();
  manager->username = username;
  manager->password = password;
  return manager;
}

bool ServerListTest::waitForStatus(const RDPManager& manager, const QString& text) {
  return testsupport::waitUntil([&] { return manager.statusText() == text; }, std::chrono::seconds(20));
}

bool ServerListTest::waitForStatusPrefix(const RDPManager& manager, const QString& prefix) {
  return testsupport::waitUntil([&] { return manager.statusText().startsWith(prefix); }, std::chrono::seconds(20));
}

QStringList ServerListTest::requestsTo(const QString& pathPrefix) const {
  QStringList matching;
  for (const QString& line : nginx_->requestLog()) {
    if (line.startsWith(pathPrefix)) matching.append(line);
  }
  return matching;
}

QByteArray serverJson(const QString& country, const QString& server, const QString& ip, double latitude,
                      double longitude) {
  const QJsonObject item{{"country_name", country}, {"region_name", "Region"}, {"ip_address", ip},
                         {"server_name", server},   {"lattitude", latitude},  {"longitude", longitude}};
  return QJsonDocument(item).toJson(QJsonDocument::Compact);
}

// Inserts news and success as raw JSON, so a caller can pass any type or even malformed text.
// metadataJson({}) gives {"success":true,"data":{"servers":[]}}; the news key is left out entirely
// when news is empty.
QByteArray metadataJson(const QList<QByteArray>& servers, const QByteArray& news, const QByteArray& success) {
  QByteArray body = R"({"success":)" + success + R"(,"data":{"servers":[)" + servers.join(',') + "]";
  if (!news.isEmpty()) body += R"(,"news":)" + news;
  return body + "}}";
}

QStringList namesOf(const std::vector<ServerEntry>& servers) {
  QStringList names;
  for (const auto& entry : servers) names.append(entry.name);
  return names;
}

QStringList titlesOf(const std::vector<RDPManager::NewsItem>& news) {
  QStringList titles;
  for (const auto& item : news) titles.append(item.title);
  return titles;
}

// The callbacks capture this, so the object must stay at its address while subscribed. Servers A
// and B written together become the single line "servers: A, B".
DirectoryWriteLog::DirectoryWriteLog(RDPManager& manager) {
  subscriptions_.push_back(manager.servers.subscribe(
      [this](const std::vector<ServerEntry>& value) { lines_.append("servers: " + namesOf(value).join(", ")); }));
  subscriptions_.push_back(manager.selectedServer.subscribe(
      [this](const ServerEntry& value) { lines_.append("selectedServer: " + value.name); }));
  subscriptions_.push_back(
      manager.statusText.subscribe([this](const QString& value) { lines_.append("statusText: " + value); }));
  subscriptions_.push_back(manager.serverListMessage.subscribe(
      [this](const QString& value) { lines_.append("serverListMessage: " + value); }));
  subscriptions_.push_back(manager.news.subscribe(
      [this](const std::vector<RDPManager::NewsItem>& value) { lines_.append("news: " + titlesOf(value).join(", ")); }));
  lines_.clear();  // the current values each subscriber got at once
}

}  // namespace serverlist
