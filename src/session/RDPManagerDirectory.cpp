// The server directory (database first, metadata API second) and the news list.
#include "session/RDPManager.h"

// Filled in with the directory and news fetches.
void RDPManager::fetchServersFromDatabase() {}
void RDPManager::applyServers(const std::vector<ServerEntry>&, const QString&) {}
void RDPManager::fetchServersFromAPI() {}
void RDPManager::fetchNewsFromAPI() {}
