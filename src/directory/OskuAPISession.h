#pragma once

#include "directory/URLDataTask.h"

#include <QNetworkRequest>

// The metadata API's requests. Each goes out on the GUI thread on a network
// manager of its own (see NetworkManagers), trusts what the system's (default)
// TLS configuration trusts and leaves every authentication challenge to Qt's
// default handling, so a certificate the system does not trust fails the
// request.
//
// Qt starts a request as soon as it is issued, so instead of handing out an
// unstarted task this class offers get(): it issues the request at once and
// calls completion once, on the GUI thread, with the body, status and
// transport error of the reply. A metadata reply larger than its size limit,
// or one still running at its deadline, is cut off and ends as a transport
// failure, and its connection closes with it.
class OskuAPISession {
 public:
  static OskuAPISession& shared();

  // May be called from any thread; the request is always issued on the GUI
  // thread. Cancelling cancellation aborts the request (see startGetTask).
  void get(const QNetworkRequest& request, URLTaskCompletion completion,
           std::shared_ptr<platform::Cancellation> cancellation = nullptr);

  OskuAPISession(const OskuAPISession&) = delete;
  OskuAPISession& operator=(const OskuAPISession&) = delete;

 private:
  OskuAPISession() = default;
};
