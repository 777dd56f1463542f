#pragma once

class QNetworkReply;
class QNetworkRequest;

// Every web request of Osku (metadata API, location lookups, downloads) goes
// out on the network manager shared by the requests to its host (scheme, host
// and port), so they share its connections, its TLS handshakes and its
// keep-alive.
//
// Qt pairs a queued request with a connection only once that connection is
// encrypted. Aborting a request takes it off the queue but lets the
// connection's handshake go on, and the next request to that host waits
// behind it for as long as the manager's connection cache keeps it. A
// manager's connections close only when its network thread ends, which would
// end every other request of that manager too. So a request that ends before
// its reply came (aborted or deleted, in whatever phase: connect, handshake,
// request, body) takes its manager out of use: the host's next request goes
// out on a new manager, and the old one, with every connection it opened, is
// deleted once the last of its own replies is gone. Requests still running on
// it run to their end.
//
// A network thread closes its TLS sockets as it ends, and that needs the
// application object. So the managers still there when the application quits
// are deleted on the GUI thread before the application object goes: when its
// event loop has ended, and at the latest as its destructor starts.
namespace NetworkManagers {

// Issues a GET on its host's shared manager. GUI thread only. The reply
// belongs to that manager; delete it (or deleteLater) once done with it.
QNetworkReply* get(const QNetworkRequest& request);

}  // namespace NetworkManagers
