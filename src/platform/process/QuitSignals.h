#pragma once

namespace platform {

// Catches SIGTERM, SIGINT and SIGHUP (a desktop logout, Ctrl+C, a closed
// terminal) for as long as it lives, so that they end the process the way
// quitting does instead of dropping what is still being written. Made in the
// first lines of main() and kept until it returns: a signal that comes before
// anything can act on it is held until something does (QuitSignalWatch), and
// one that comes while the quit is cleaning up is absorbed.
//
// The signals are caught by a handler, never blocked or ignored, so programs
// started meanwhile begin with the default handling and an empty signal mask
// (a handler does not survive exec). One instance at a time; the default
// handling returns when it goes.
class QuitSignals {
 public:
  QuitSignals();
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // Whether a quit signal has come since this was made.
  bool anyReceived() const;
  // Readable while signals wait to be taken: each is one byte, its number.
  int pendingDescriptor() const { return pipe_[0]; }

 private:
  int pipe_[2] = {-1, -1};
};

}  // namespace platform
