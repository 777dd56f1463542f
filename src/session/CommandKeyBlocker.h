#pragma once

// Swallows Super-key shortcuts and bare Super presses on the desktop display
// while a session runs. One process-wide instance.
class CommandKeyBlocker {
 public:
  static CommandKeyBlocker& shared();

  void start();
  void stop();
  bool isActive() const;

 private:
  CommandKeyBlocker() = default;
  bool active_ = false;
};
