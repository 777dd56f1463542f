/*
 * Gives a test process a deployment of made-up domains, and after each case takes down the
 * session, the toolbar and the window, in that order.
 */
#include "support/MainWindowSession.h"

#include "platform/settings/Deployment.h"
#include "session/manager/RDPManager.h"
#include "ui/toolbar/RDPToolbarWindowController.h"

#include <QCoreApplication>
#include <QEvent>

namespace testsupport {

void MainWindowSession::useLoopbackDeployment() {
  platform::Deployment deployment;  // no directory hosts: nothing leaves the machine
  deployment.serviceDomain = QStringLiteral("osku.test");
  deployment.makerDomain = QStringLiteral("maker.test");
  platform::Deployment::setCurrentForTests(deployment);
}

void MainWindowSession::TearDown() {
  if (window && window->rdpManager()) window->rdpManager()->disconnect();
  RDPToolbarWindowController::dismiss();
  window.reset();
  // Carries out pending deleteLater() calls now, so that no such object outlives its case.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace testsupport
