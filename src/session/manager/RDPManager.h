#pragma once

#include "platform/logging/Log.h"
#include "platform/observing/Published.h"
#include "platform/threading/Cancellation.h"
#include "platform/threading/WriteAfterPause.h"
#include "session/display/DisplayGrants.h"
#include "session/servers/ServerEntry.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The session manager of one main window: every piece of observable session
// state, the remembered settings and password, the server directory, and the
// running FreeRDP client. GUI thread only. Made with create(), which runs the
// whole start-up sequence; the window keeps the returned pointer.
class RDPManager : public QObject, public std::enable_shared_from_this<RDPManager> {
  Q_OBJECT

 public:
  struct NewsItem {
    QUuid id = QUuid::createUuid();
    QString title;
    QString detail;
    std::optional<QString> link;
  };

  // An X11 window id of the session, when one was found.
  using PlatformWindow = quintptr;

  static std::shared_ptr<RDPManager> create();
  ~RDPManager() override;

  // Fires before any observable property below changes (views redraw on it).
  platform::ChangeAnnouncer objectWillChange;

  platform::Published<QString> username{objectWillChange};
  platform::Published<QString> password{objectWillChange};
  platform::Published<bool> showPassword{objectWillChange, false};
  platform::Published<QString> customIP{objectWillChange};
  platform::Published<std::vector<ServerEntry>> servers{objectWillChange};
  platform::Published<ServerEntry> selectedServer{objectWillChange, ServerEntry::custom()};
  platform::Published<bool> autoLaunch{objectWillChange, false};
  platform::Published<bool> rememberUsername{objectWillChange, true};
  platform::Published<bool> rememberPassword{objectWillChange, false};
  platform::Published<bool> enableSound{objectWillChange, true};
  platform::Published<QString> resolution{objectWillChange, QStringLiteral("1280x1024")};
  platform::Published<QString> freerdpPath;
  platform::Published<bool> isConnecting{objectWillChange, false};
  platform::Published<bool> isConnected{objectWillChange, false};
  platform::Published<bool> showLaunchOverlay{objectWillChange, false};
  platform::Published<QString> statusText{objectWillChange, QStringLiteral("Not connected")};
  platform::Published<QString> serverListMessage{objectWillChange, kInitialServerListMessage};
  platform::Published<bool> showAlert{objectWillChange, false};
  platform::Published<QString> alertTitle{objectWillChange};
  platform::Published<QString> alertMessage{objectWillChange};
  platform::Published<bool> needsConnectionSetup{objectWillChange, false};
  platform::Published<std::optional<PlatformWindow>> rdpWindow{objectWillChange};
  platform::Published<std::vector<NewsItem>> news;

  std::optional<qint64> rdpProcessID;

  static inline const QString kInitialServerListMessage =
      QStringLiteral("Enter Username and password to get available servers");
  // The list message once neither the database nor the metadata API gave a list.
  static inline const QString kServerListFailedMessage =
      QStringLiteral("Could not load the server list — press Refresh to try again");

  // Settings and credentials.
  void saveSettings();
  void clearForm();
  void resetSettings();
  void showError(const QString& title, const QString& message);

  // Launch and validation.
  void launch();
  QString resolvedServerIP() const;
  static bool isValidServerAddress(const QString& address);
  // NUL, line breaks and other control characters: an argument holding one
  // would reach the client cut short or split.
  static bool holdsControlCharacters(const QString& text);
  static bool isValidFreeRDPPath(const QString& path);

  // Client supervision.
  void disconnect();
  // True while a session is starting or connected, or a client this manager
  // started still runs.
  bool hasSessionInFlight() const;
  std::optional<PlatformWindow> findRDPWindow(qint64 pid) const;
  static std::pair<QString, QString> classifyFreeRDPError(const QString& errorText);

  // Server directory and news.
  void fetchServersFromDatabase();

  // Nearest-server selection.
  static QString _gd(const QByteArray& table);

 private:
  RDPManager();
  void start();
  // Everything but the password, which the secret service may take long to give.
  void loadSavedSettings();
  void loadRememberedPassword();
  void launchIfAutomatic();
  void subscribeCredentials();
  void subscribePersistence();
  // Saves (or, when it is not remembered, removes) the password now, instead
  // of once typing pauses.
  void savePasswordNow();
  // Removes the stored password, and drops a save waiting for a pause in typing.
  void forgetStoredPassword();
  std::vector<NewsItem> builtInNews() const;

  // The part of launch() after the connection tools were found ready, and the
  // setup pass that makes them ready first.
  void launchWithReadyTools();
  void setUpThenLaunch();
  void beginLaunchOverlay();
  void applyToolbarHandOver();
  void runXFreeRDP(const QStringList& args);
  // Asks for the attempt's display grants; the client starts once they are in.
  void startFreeRDPProcess(const QStringList& args, bool didRetryCertificate, bool didRetryNLAFallback);
  void startClient(const QStringList& args, bool didRetryCertificate, bool didRetryNLAFallback);
  // attempt: the client whose start this wait follows.
  void waitForRDPWindow(const QPointer<QProcess>& attempt);
  // True while client is the one the session runs: no newer attempt replaced
  // it and no disconnect let it go.
  bool isCurrentClient(const QPointer<QProcess>& client) const;
  // SIGTERM, then SIGKILL once the grace period is over.
  void endClient(QProcess& client);
  void finishAttempt(const QPointer<QProcess>& exited, int status, const QString& errorText,
                     const QStringList& args, bool didRetryCertificate, bool didRetryNLAFallback);
  void releaseIfFinished(QProcess* client);
  // True while a launch is on its way to starting a client, or a client this
  // manager started has not yet been seen to end. One client at a time.
  bool hasClient() const;
  // Runs the launch that waited for the ended session's client, once it has gone.
  void launchIfWaiting();

  void applyServers(const std::vector<ServerEntry>& list, const QString& source);
  // fetch: the number of the directory fetch this request belongs to. Only
  // the latest fetch writes the list, the selection and the status.
  bool isLatestFetch(std::uint64_t fetch) const { return fetch == latestDirectoryFetch; }
  void fetchServersFromAPI(std::uint64_t fetch);
  void serverListFailed(std::uint64_t fetch);
  void fetchNewsFromAPI();
  void sortServersByLocation();
  void orderByDistance(double latitude, double longitude);
  void applyNearestOrder(std::vector<ServerEntry> ordered);
  void subscribeSelection();

  const QString launchGifName = QStringLiteral("Osku_launcher1");
  QUuid launchOverlayToken = QUuid::createUuid();
  QPointer<QProcess> process;
  // The password of the latest launch: each of its attempts writes it to the
  // client's standard input, whatever the password field holds by then.
  QString launchPassword;
  // The launch handed to the supervision whose client has not started yet;
  // disconnect() withdraws it.
  std::optional<QUuid> pendingClientStart;
  static inline const QString kClientObjectName = QStringLiteral("freerdpClient");
  static constexpr const char* kClientEndHandled = "oskuClientEndHandled";
  bool isManualDisconnect = false;
  // The access grants of the latest attempt, taken back when it ends or is
  // withdrawn before its client starts.
  std::unique_ptr<DisplayGrants> displayGrants;
  // Launch was pressed after End Session while the old client still ran.
  bool launchWaitsForClientEnd = false;
  // A setup pass started by launch() runs; the launch goes on when it is done.
  bool setupPassForLaunch = false;
  static inline const QString kSetupInProgress = QStringLiteral("Setup in progress\u2026");
  // The remembered password has been asked for and not yet arrived (nor been typed over).
  bool passwordLoading = false;
  std::vector<platform::Subscription> cancellables;
  QTimer* credentialsDebounce = nullptr;
  // The remembered password is saved once typing pauses, not at every key.
  platform::WriteAfterPause passwordSave;
  std::uint64_t latestDirectoryFetch = 0;
  // The latest directory fetch's database attempt, API request and lookups;
  // the next fetch calls them off.
  platform::LatestWork directoryFetches;
  // Whether the current selection is the user's own pick, and whether the
  // nearest-server step is the one writing it right now.
  bool selectionIsUsers = false;
  bool selectingNearest = false;

  const QString kUsername = QStringLiteral("osku_username");
  const QString kKeychainAccount = QStringLiteral("rdp_password");
  const QString kAutoLaunch = QStringLiteral("osku_autolaunch");
  const QString kRememberUser = QStringLiteral("osku_remember_user");
  const QString kRememberPass = QStringLiteral("osku_remember_pass");
  const QString kLastServer = QStringLiteral("osku_last_server");
  const QString kResolution = QStringLiteral("osku_resolution");
  const QString kFreerdpPath = QStringLiteral("osku_freerdp_path");

  const platform::Logger logger{"RDPConnection"};
  const QString apiBaseURL;
};
