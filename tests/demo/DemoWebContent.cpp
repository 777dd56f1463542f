/*
 * Builds the demo's web replies in memory and registers each under its path on the web server. The
 * news array is embedded in the metadata document, next to the server list, while the other
 * replies are short fixed bodies. ServiceProbe checks several of these contents, so a changed
 * title, server count or page heading has to change there too.
 */
#include "demo/DemoWebContent.h"

#include "demo/DemoServers.h"
#include "support/NginxServer.h"
#include "support/ServerListFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace demo {

namespace {

// ServiceProbe compares the three titles in exactly this order. The link spells out port 8443, so
// it has to follow kWebPort by hand.
QByteArray newsJson() {
  const QJsonArray items{
      QJsonObject{{"title", "Welcome to the Osku demo"},
                  {"data", "Everything you see comes from services running on this machine."}},
      QJsonObject{{"title", "Support"},
                  {"data", "Questions about your remote desktop? The support page has answers."},
                  {"link", "https://127.0.0.1:8443/support"}},
      QJsonObject{{"title", "New servers in the Nordics"},
                  {"data", "Oslo, Stockholm and Helsinki now serve the junior plan."}},
  };
  return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

// Four rows repeat the names in kFirstSchemaServers and Warsaw 05 stands only here, which makes
// the 5 servers ServiceProbe expects.
QByteArray metadata() {
  const QList<QByteArray> servers{
      serverlist::serverJson("Germany", "Frankfurt 01", kServerAddress, 50.1109, 8.6821),
      serverlist::serverJson("Netherlands", "Amsterdam 02", kServerAddress, 52.3676, 4.9041),
      serverlist::serverJson("United Kingdom", "London 03", kServerAddress, 51.5072, -0.1276),
      serverlist::serverJson("United States", "New York 04", kServerAddress, 40.7128, -74.006),
      serverlist::serverJson("Poland", "Warsaw 05", kServerAddress, 52.2297, 21.0122),
  };
  return serverlist::metadataJson(servers, newsJson());
}

// ServiceProbe looks for the words "Osku support" in this body.
const QByteArray kSupportPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Osku support</title></head>
<body><h1>Osku support</h1>
<p>This page is served by the Osku demo on this machine.</p>
<p>Sign in with the user name <b>demo</b> and the password <b>demo</b>, pick a server and press Launch.</p>
</body></html>
)";

}  // namespace

void serveWebContent(testsupport::NginxServer& web) {
  web.serve(QStringLiteral("metadata.json"), metadata());
  web.serve(QStringLiteral("echo.txt"), QByteArrayLiteral("198.51.100.23\n"));
  web.serve(QStringLiteral("geo.txt"), kUserLocation);
  web.serve(QStringLiteral("support"), kSupportPage);
  web.serve(kDiskImagePath, QByteArrayLiteral("Osku demo disk image\n"));
}

}  // namespace demo
