/*
 * Brings up the loopback peers one after another and then writes the file that tells the
 * application how to reach them. Each step returns an empty string on success or a one-line
 * reason, and the first reason ends start(). The certificate authority comes first because the
 * database and the web services take their certificates from it. startDatabase() leaves the pass
 * phrase and the sealed account in members that writeDeploymentFile() reads, so the file is
 * written last. Peers that were already up when a later step fails keep running until the object
 * is destroyed.
 */
#include "demo/DemoDeployment.h"

#include "demo/DemoDirectory.h"
#include "demo/DemoServers.h"
#include "demo/DemoWebContent.h"
#include "demo/DeploymentFile.h"
#include "demo/PortCheck.h"
#include "demo/Progress.h"
#include "demo/StopSignals.h"
#include "support/SealedBox.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace demo {

namespace {

const QString kStopped = QStringLiteral("stopped before the deployment was complete");

// Trimming comes before the cut, so a message that begins with a blank line still yields text:
// "\nbind failed\nmore" gives "bind failed". Empty input stays empty.
QString firstLine(const QString& text) { return text.trimmed().section(u'\n', 0, 0); }

// The geolocation service's access key as a deployment stores it: a table of
// the key's bytes, each combined with one mask byte.
IniValue maskedKeyTable(const QByteArray& key, quint8 mask) {
  QByteArray table = key;
  // XOR with the same mask restores the byte, so the reader needs only the table and key_byte: 'A'
  // (0x41) under mask 0x21 is stored as 60, and 0x60 ^ 0x21 is 0x41 again.
  for (char& byte : table) byte = static_cast<char>(byte ^ mask);
  return {QStringLiteral("location"), QStringLiteral("key_table"), QString::fromLatin1(table.toHex())};
}

}  // namespace

DemoDeployment::DemoDeployment() : folder_(QDir::tempPath() + QStringLiteral("/osku-demo-XXXXXX")) {}

// The note is a window on the remote desktop's display, so it goes before the desktop. folder_ is
// not reset here: as a member it is destroyed after this body, so the deployment file outlasts the
// peers.
DemoDeployment::~DemoDeployment() {
  keyring_.reset();
  note_.reset();
  remoteDesktop_.reset();
  web_.reset();
  database_.reset();
  authority_.reset();
}

QString DemoDeployment::start(const QString& templatePath) {
  // Checked before anything is started, so a port held by another program is reported by its
  // number and not as a peer that failed to start.
  if (const auto port = firstPortInUse({kDatabasePort, kWebPort, kRemoteDesktopPort})) {
    return QStringLiteral("port %1 on 127.0.0.1 is already in use; stop what listens there and run the demo again")
        .arg(*port);
  }
  if (!folder_.isValid()) return QStringLiteral("no temporary folder for the deployment file");
  authority_ = std::make_unique<testsupport::TestCertificateAuthority>();
  if (!authority_->isValid()) return QStringLiteral("openssl could not make the demo's certificate authority");

  // The steps are member pointers run in this order. A stop request is looked for before each one,
  // so no further peer is launched once the user has asked to end.
  for (auto step : {&DemoDeployment::startDatabase, &DemoDeployment::startWebServices,
                    &DemoDeployment::startRemoteDesktop}) {
    if (StopSignals::received()) return kStopped;
    const QString failure = (this->*step)();
    // Ctrl+C in a terminal also reaches the peer being started, which then fails.
    if (!failure.isEmpty()) return StopSignals::received() ? kStopped : failure;
  }
  if (StopSignals::received()) return kStopped;
  // Started after the other peers, which thus come up while the session bus address set by
  // runDemo() is still the unreachable one.
  keyring_ = std::make_unique<testsupport::SecretService>();
  if (!keyring_->isRunning()) {
    return QStringLiteral("the private keyring (dbus-daemon, gnome-keyring-daemon) did not start: ") +
           keyring_->failure();
  }
  say(QStringLiteral("private keyring ready"));
  return writeDeploymentFile(templatePath);
}

QString DemoDeployment::startDatabase() {
  say(QStringLiteral("starting the database on 127.0.0.1:%1 ...").arg(kDatabasePort));
  // Dereferences authority_, so start() must have created it before this step runs.
  const testsupport::MariaDBServer::TlsFiles tls{authority_->caCertificate(), authority_->serverCertificate(),
                                                  authority_->serverKey()};
  database_ = std::make_unique<testsupport::MariaDBServer>(&tls);
  if (!database_->isRunning()) return QStringLiteral("the database did not start: ") + firstLine(database_->failure());
  const DatabaseAccount account = DatabaseAccount::makeRandom();
  if (!seedDirectory(*database_, account)) return QStringLiteral("the database's directory could not be filled");
  // The account itself is local and ends with this function. What remains for the deployment file
  // is the pass phrase and the two boxes sealed under it; the database has already been given the
  // plain user name and password.
  passphrase_ = account.passphrase;
  userBox_ = testsupport::sealForDeployment(account.user.toUtf8(), passphrase_);
  passwordBox_ = testsupport::sealForDeployment(account.password.toUtf8(), passphrase_);
  say(QStringLiteral("database ready on 127.0.0.1:%1 (TLS; %2 + %3 servers, customer \"%4\")")
          .arg(kDatabasePort)
          .arg(kFirstSchemaServers.size())
          .arg(kSecondSchemaServers.size())
          .arg(kDemoUser));
  return {};
}

QString DemoDeployment::startWebServices() {
  web_ = std::make_unique<testsupport::NginxServer>(*authority_);
  if (!web_->ok()) return QStringLiteral("the web services did not start: ") + firstLine(web_->failure());
  serveWebContent(*web_);
  say(QStringLiteral("web services ready on 127.0.0.1:%1 (metadata API, address echo, geolocation, support page, "
                     "disk image)")
          .arg(kWebPort));
  return {};
}

QString DemoDeployment::startRemoteDesktop() {
  remoteDesktop_ = std::make_unique<testsupport::FreeRDPShadowServer>();
  if (!remoteDesktop_->isRunning()) {
    return QStringLiteral("the remote desktop (Xvfb, freerdp-shadow-cli) did not start on 127.0.0.1:%1: ")
               .arg(kRemoteDesktopPort) +
           remoteDesktop_->failure();
  }
  // Needs the display of the running desktop, hence the check above comes first.
  note_ = std::make_unique<DesktopNote>(remoteDesktop_->desktopDisplay(), QStringLiteral("Osku demo desktop"));
  if (!note_->isShown()) return QStringLiteral("the remote desktop's window (xmessage) did not open");
  say(QStringLiteral("remote desktop ready on 127.0.0.1:%1 (any user name and password)").arg(kRemoteDesktopPort));
  return {};
}

QString DemoDeployment::writeDeploymentFile(const QString& templatePath) {
  QFile source(templatePath);
  if (!source.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read ") + templatePath;
  // The upper bound is exclusive, so the mask is 1 to 255. Zero is left out because XOR with it
  // would store the key unchanged.
  const auto mask = static_cast<quint8>(QRandomGenerator::system()->bounded(1, 256));
  // The boxes and the pass phrase are filled in only by startDatabase(). The access key is 50
  // fresh random characters, which make 100 hex digits, and its mask goes in as a decimal number,
  // 33 for 0x21.
  const QList<IniValue> values{
      {QStringLiteral("database"), QStringLiteral("user"), userBox_},
      {QStringLiteral("database"), QStringLiteral("password"), passwordBox_},
      {QStringLiteral("database"), QStringLiteral("passphrase"), passphrase_},
      maskedKeyTable(randomText(50).toLatin1(), mask),
      {QStringLiteral("location"), QStringLiteral("key_byte"), QString::number(mask)},
  };
  QFile file(deploymentFile());
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(fillIniTemplate(QString::fromUtf8(source.readAll()), values).toUtf8()) < 0) {
    return QStringLiteral("cannot write ") + deploymentFile();
  }
  // The file holds the pass phrase next to the values sealed under it, so access is narrowed to
  // the owner.
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  say(QStringLiteral("deployment written to ") + deploymentFile());
  return {};
}

// Gives the path whether or not the file exists yet; it is written at the end of start().
QString DemoDeployment::deploymentFile() const { return folder_.filePath(QStringLiteral("deployment.ini")); }

// Before the web services are created web_ is null, which gives the same message as counters that
// cannot be read.
QString DemoDeployment::webServicesCounts() {
  const auto counts = web_ ? web_->countsSinceStart() : std::nullopt;
  if (!counts) return QStringLiteral("the web services' counters could not be read");
  return QStringLiteral("the web services took %1 requests over %2 connections")
      .arg(counts->requests)
      .arg(counts->connections);
}

// Empty until start() has created the authority.
QString DemoDeployment::caCertificate() const { return authority_ ? authority_->caCertificate() : QString(); }

}  // namespace demo
