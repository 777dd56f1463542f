#include "session/manager/RDPManager.h"

#include "platform/settings/Deployment.h"
#include "platform/settings/UserDefaults.h"
#include "platform/threading/MainThread.h"
#include "runtime/OskuBundledRuntime.h"
#include "session/keyring/KeychainHelper.h"

#include <QUrl>

namespace {

constexpr int kCredentialsDebounceMs = 600;
constexpr int kAutoLaunchDelayMs = 600;

QString metadataApiBase() {
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(platform::Deployment::current().apiHost);
  url.setPort(8443);
  url.setPath(QStringLiteral("/api"));
  return url.toString();
}

}  // namespace

RDPManager::RDPManager()
    : freerdpPath(objectWillChange, OskuBundledRuntime::discoverFreeRDPPath()),
      news(objectWillChange, builtInNews()),
      passwordSave(std::chrono::milliseconds(kCredentialsDebounceMs)),
      apiBaseURL(metadataApiBase()) {}

RDPManager::~RDPManager() = default;

std::shared_ptr<RDPManager> RDPManager::create() {
  std::shared_ptr<RDPManager> manager(new RDPManager());
  manager->start();
  return manager;
}

std::vector<RDPManager::NewsItem> RDPManager::builtInNews() const {
  std::vector<NewsItem> items;
  for (const auto& item : platform::Deployment::current().newsItems) {
    NewsItem news;
    news.title = item.title;
    news.detail = item.detail;
    if (!item.link.isEmpty()) news.link = item.link;
    items.push_back(std::move(news));
  }
  return items;
}

void RDPManager::start() {
  loadSavedSettings();
  fetchNewsFromAPI();
  subscribeSelection();
  subscribeCredentials();
  // Answers at once when the password is on its way to the secret service,
  // otherwise once the service has answered; the automatic launch waits for it.
  loadRememberedPassword();
  subscribePersistence();
}

void RDPManager::loadRememberedPassword() {
  if (!rememberPassword()) {
    launchIfAutomatic();
    return;
  }
  passwordLoading = true;
  std::weak_ptr<RDPManager> weak = weak_from_this();
  KeychainHelper::loadThen(kKeychainAccount, this, [weak](std::optional<QString> stored) {
    auto self = weak.lock();
    // A password typed meanwhile is newer than the stored one.
    if (!self || !self->passwordLoading) return;
    self->passwordLoading = false;
    if (stored && !stored->isEmpty() && self->rememberPassword()) {
      self->password = *stored;  // written back by the persistence subscription
    } else if (self->rememberPassword()) {
      KeychainHelper::save(self->kKeychainAccount, self->password());  // as the subscription would have
    }
    self->launchIfAutomatic();
  });
}

void RDPManager::launchIfAutomatic() {
  if (autoLaunch() && !username().isEmpty() && !password().isEmpty()) {
    // Held strongly: the launch runs even when the window closed meanwhile.
    auto self = shared_from_this();
    platform::runOnMainThreadAfter(kAutoLaunchDelayMs, [self] { self->launch(); });
  }
}

void RDPManager::subscribeCredentials() {
  credentialsDebounce = new QTimer(this);
  credentialsDebounce->setSingleShot(true);
  credentialsDebounce->setTimerType(Qt::PreciseTimer);
  credentialsDebounce->setInterval(kCredentialsDebounceMs);
  connect(credentialsDebounce, &QTimer::timeout, this, [this] { fetchServersFromDatabase(); });

  // Combine the latest user name and password, trim them, drop a pair equal to
  // the last one that passed, and debounce what remains.
  struct Latest {
    std::optional<QString> username;
    std::optional<QString> password;
    std::optional<std::pair<QString, QString>> lastPassed;
  };
  auto latest = std::make_shared<Latest>();
  std::weak_ptr<RDPManager> weak = weak_from_this();
  auto emitPair = [latest, weak] {
    if (!latest->username || !latest->password) return;
    auto pair = std::make_pair(latest->username->trimmed(), latest->password->trimmed());
    if (latest->lastPassed == pair) return;
    latest->lastPassed = std::move(pair);
    if (auto self = weak.lock()) self->credentialsDebounce->start();
  };
  cancellables.push_back(username.subscribe([latest, emitPair](const QString& value) {
    latest->username = value;
    emitPair();
  }));
  cancellables.push_back(password.subscribe([latest, emitPair](const QString& value) {
    latest->password = value;
    emitPair();
  }));
}

void RDPManager::subscribePersistence() {
  using platform::UserDefaults::setBool;
  using platform::UserDefaults::setString;
  std::weak_ptr<RDPManager> weak = weak_from_this();

  cancellables.push_back(rememberUsername.subscribe([weak](bool value) {
    if (auto self = weak.lock()) setBool(self->kRememberUser, value);
  }));
  cancellables.push_back(rememberPassword.subscribe([weak](bool value) {
    auto self = weak.lock();
    if (!self) return;
    setBool(self->kRememberPass, value);
    // Unticked (the value stored is still the one before): the password is
    // forgotten now, as a start with the flag off forgets it, not at the
    // next keystroke.
    if (!value && self->rememberPassword()) self->forgetStoredPassword();
  }));
  cancellables.push_back(autoLaunch.subscribe([weak](bool value) {
    if (auto self = weak.lock()) setBool(self->kAutoLaunch, value);
  }));
  cancellables.push_back(username.subscribe([weak](const QString& value) {
    auto self = weak.lock();
    if (!self) return;
    if (self->rememberUsername()) {
      setString(self->kUsername, value);
    } else {
      platform::UserDefaults::remove(self->kUsername);
    }
  }));
  cancellables.push_back(password.subscribe([weak](const QString& value) {
    auto self = weak.lock();
    if (!self) return;
    if (self->passwordLoading) {
      // The empty field before the stored password has arrived is no edit.
      if (value.isEmpty()) return;
      self->passwordLoading = false;
    }
    if (self->rememberPassword()) {
      // Only the value typing pauses at goes to the secret service; the quit
      // saves one still waiting.
      self->passwordSave.schedule([account = self->kKeychainAccount, value] { KeychainHelper::save(account, value); });
    } else {
      self->forgetStoredPassword();
    }
  }));
  cancellables.push_back(freerdpPath.subscribe([weak](const QString& value) {
    if (auto self = weak.lock()) setString(self->kFreerdpPath, value);
  }));
  cancellables.push_back(resolution.subscribe([weak](const QString& value) {
    if (auto self = weak.lock()) setString(self->kResolution, value);
  }));
}

void RDPManager::savePasswordNow() {
  if (rememberPassword()) {
    passwordSave.drop();
    KeychainHelper::save(kKeychainAccount, password());
  } else {
    forgetStoredPassword();
  }
}

void RDPManager::forgetStoredPassword() {
  // A save still waiting for a pause in typing would bring it back.
  passwordSave.drop();
  KeychainHelper::remove(kKeychainAccount);
}

void RDPManager::loadSavedSettings() {
  using namespace platform::UserDefaults;
  rememberUsername = boolValue(kRememberUser);
  rememberPassword = boolValue(kRememberPass);
  autoLaunch = boolValue(kAutoLaunch);

  if (rememberUsername()) {
    const auto stored = stringValue(kUsername);
    if (stored && !stored->isEmpty()) username = *stored;
  }
  if (const auto stored = stringValue(kResolution)) resolution = *stored;

  const auto storedPath = stringValue(kFreerdpPath);
  if (storedPath && isValidFreeRDPPath(*storedPath)) {
    freerdpPath = *storedPath;
  } else {
    freerdpPath = OskuBundledRuntime::resolvedFreeRDPPath();
  }
}

void RDPManager::saveSettings() {
  using namespace platform::UserDefaults;
  setString(kResolution, resolution());
  setBool(QStringLiteral("enableSound"), enableSound());
  setBool(kAutoLaunch, autoLaunch());
  setBool(kRememberUser, rememberUsername());
  setBool(kRememberPass, rememberPassword());
  setString(kFreerdpPath, freerdpPath());
  setString(kLastServer, selectedServer().name);
}

void RDPManager::clearForm() {
  username = QString();
  password = QString();
  customIP = QString();
  // Clear stops no client: while one is starting or running, the session
  // state that tells of it (and keeps Launch away) stays as it is.
  if (!hasClient()) {
    isConnected = false;
    isConnecting = false;
    statusText = QStringLiteral("Not connected");
  }
  if (!rememberPassword()) forgetStoredPassword();
}

void RDPManager::resetSettings() {
  resolution = QStringLiteral("1280x1024");
  enableSound = true;
  freerdpPath = OskuBundledRuntime::discoverFreeRDPPath();
}

void RDPManager::showError(const QString& title, const QString& message) {
  alertTitle = title;
  alertMessage = message;
  showAlert = true;
}
