#pragma once

#include <functional>

namespace platform::WriteBehind {

// The user's settings and secrets are written on one background thread, in
// the order the writes were asked for: a settings write flushes the file to
// disk and a secret goes over the bus to the secret service, and neither may
// hold up the GUI thread. Writes still waiting when the process ends are
// lost, so the application flushes before it quits.

// Runs write on the writer thread after every write enqueued before it.
void enqueue(std::function<void()> write);

// Runs read on the writer thread once every write enqueued before it has
// run, and waits for it.
void afterWrites(const std::function<void()>& read);

// Waits until every write enqueued so far has run.
void flush();

}  // namespace platform::WriteBehind
