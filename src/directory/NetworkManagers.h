#pragma once

class QNetworkReply;
class QNetworkRequest;

// Every web request of Osku (metadata API, location lookups, downloads) goes
// out on a network manager of its own, made for it and deleted, with every
// connection it opened, once its reply is gone.
//
// Qt pairs a queued request with a connection only once that connection is
// encrypted. Aborting the request takes it off the queue but lets the
// connection's handshake go on, and the next request to that host waits
// behind it for as long as the manager's connection cache keeps it. A
// manager's connections close only when its network thread ends, which would
// end every other request of that manager too. With one manager per request,
// a request that ends, however and in whatever phase (connect, handshake,
// request, body), takes its connections with it and holds no host back.
//
// A network thread closes its TLS sockets as it ends, and that needs the
// application object. So the managers still there when the application quits
// are deleted on the GUI thread before the application object goes: when its
// event loop has ended, and at the latest as its destructor starts.
namespace NetworkManagers {

// Issues a GET on a manager of its own. GUI thread only. The reply belongs to
// that manager; deleting the reply (or deleteLater) lets the manager go.
QNetworkReply* get(const QNetworkRequest& request);

}  // namespace NetworkManagers
