// Ordering the directory by distance from the user's position.
#include "session/RDPManager.h"

// Filled in with the location lookups.
void RDPManager::sortServersByLocation() {}
QString RDPManager::_gd(const QByteArray&) { return {}; }
