#pragma once

#include "platform/secrets/SecretWrites.h"
#include "platform/threading/WriteLane.h"

#include <chrono>

namespace platform::WriteBehind {

// The user's settings and secrets are written on background threads, so that
// neither the disk nor the secret service holds up the GUI thread. Settings
// have a lane; secrets have a writer of their own (SecretWrites.h): a secret
// service that does not answer (it may wait for the user to unlock it) holds
// up no setting.

WriteLane& settings();

// The longest the quit waits for secrets still on their way.
inline constexpr std::chrono::milliseconds kSecretsAtQuit{3000};

// Waits until every write given so far has run (tests).
void flush();

// What quitting does, on the GUI thread: writes waiting for a pause in typing
// are made now (WriteAfterPause.h), every setting reaches the disk, and
// secrets get up to secretsLimit; the items of those that did not are
// logged and returned, those sent apart from those never sent.
SecretWrites::Unwritten finishBeforeQuit(std::chrono::milliseconds secretsLimit = kSecretsAtQuit);

}  // namespace platform::WriteBehind
