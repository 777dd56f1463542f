#pragma once

#include "platform/settings/Deployment.h"
#include "session/manager/RDPManager.h"
#include "support/NginxServer.h"
#include "support/TestCertificateAuthority.h"
#include "support/TestEnvironment.h"

#include <QMutex>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline std::ostream& operator<<(std::ostream& out, const QString& text) { return out << text.toStdString(); }

namespace serverlist {

inline constexpr quint8 kKeyByte = 0x21;
inline const QString kKey = QStringLiteral("test-key");

// Collects the session manager's log lines while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  QStringList lines() const;
  bool contains(const QString& line) const { return lines().contains(line); }
  void clear();

 private:
  static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
  QtMessageHandler previous_;
};

// The deployment every case starts from: API, echo and geolocation all on the
// test's nginx.
platform::Deployment loopbackDeployment();

// Adds the CA in caFile to the default TLS configuration of this process
// only; the machine's trust store is never touched.
void trustInThisProcess(const QString& caFile);

// One nginx with a test CA per program, trusted by this process only.
class ServerListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  testsupport::NginxServer& nginx() { return *nginx_; }

  // A manager whose credentials are set at once, so its first directory fetch
  // runs when the credentials debounce ends.
  std::shared_ptr<RDPManager> startManager(const QString& username = QStringLiteral("alice"),
                                           const QString& password = QStringLiteral("secret"));

  // Waits for statusText to become text; answers whether it did.
  static bool waitForStatus(const RDPManager& manager, const QString& text);
  static bool waitForStatusPrefix(const RDPManager& manager, const QString& prefix);

  // Request lines of one route, in the log's format (see NginxServer).
  QStringList requestsTo(const QString& pathPrefix) const;

  std::unique_ptr<testsupport::IsolatedHome> home_;
  std::unique_ptr<LogCapture> log_;

 private:
  static std::unique_ptr<testsupport::TestCertificateAuthority> authority_;
  static std::unique_ptr<testsupport::NginxServer> nginx_;
};

// A server item of the metadata reply.
QByteArray serverJson(const QString& country, const QString& server, const QString& ip, double latitude,
                      double longitude);
QByteArray metadataJson(const QList<QByteArray>& servers, const QByteArray& news = {},
                        const QByteArray& success = "true");

QStringList namesOf(const std::vector<ServerEntry>& servers);
QStringList titlesOf(const std::vector<RDPManager::NewsItem>& news);

// Every later write of the directory's observable fields (servers,
// selectedServer, statusText, serverListMessage, news) as one line each, in
// the order the subscribers saw them: the screens react to that order, not
// only to the final state.
class DirectoryWriteLog {
 public:
  explicit DirectoryWriteLog(RDPManager& manager);
  const QStringList& lines() const { return lines_; }

 private:
  QStringList lines_;
  std::vector<platform::Subscription> subscriptions_;
};

}  // namespace serverlist
