// Starting and supervising the FreeRDP client.
#include "session/RDPManager.h"

// Filled in with client supervision.
void RDPManager::runXFreeRDP(const QStringList&) {}
void RDPManager::startFreeRDPProcess(const QStringList&, bool, bool) {}
void RDPManager::waitForRDPWindow() {}
void RDPManager::disconnect() {}
std::optional<RDPManager::PlatformWindow> RDPManager::findRDPWindow(qint64) const { return std::nullopt; }
std::pair<QString, QString> RDPManager::classifyFreeRDPError(const QString&) { return {}; }
