#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class X11KeyGrabs;
}

// Swallows Super-key shortcuts and bare Super presses on the desktop display
// while a session runs, so they reach neither the desktop nor other
// applications. One process-wide instance, GUI thread only. Super plays the
// part of Command: the key grabs hand over events already translated to
// Command terms (platform/desktop/KeyEventCodes.h).
class CommandKeyBlocker {
 public:
  static CommandKeyBlocker& shared();

  // Grabs the keys; does nothing while active. When the desktop display
  // cannot be opened it returns quietly; when the server refuses every grab it
  // writes its four console lines. Either way the session runs unblocked.
  void start();
  // Releases the grabs; does nothing while inactive.
  void stop();
  bool isActive() const;

  struct Decision {
    bool letPass = true;
    std::string consoleLine;  // empty when nothing is to be written
  };
  // Which events to drop, by event type, key code and modifier flags alone.
  static Decision handle(std::uint32_t type, std::int64_t keyCode, std::uint64_t flags);

  ~CommandKeyBlocker();
  CommandKeyBlocker(const CommandKeyBlocker&) = delete;
  CommandKeyBlocker& operator=(const CommandKeyBlocker&) = delete;

 private:
  CommandKeyBlocker();
  std::unique_ptr<platform::X11KeyGrabs> grabs_;
};
