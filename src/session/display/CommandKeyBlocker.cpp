#include "session/display/CommandKeyBlocker.h"

#include "platform/desktop/KeyEventCodes.h"
#include "platform/desktop/X11KeyGrabs.h"

#include <cstdio>

namespace {

void printConsoleLine(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

CommandKeyBlocker& CommandKeyBlocker::shared() {
  static CommandKeyBlocker blocker;
  return blocker;
}

CommandKeyBlocker::CommandKeyBlocker() = default;
CommandKeyBlocker::~CommandKeyBlocker() = default;

bool CommandKeyBlocker::isActive() const { return grabs_ != nullptr; }

void CommandKeyBlocker::start() {
  if (isActive()) return;
  auto result = platform::X11KeyGrabs::install([](const platform::keyevent::KeyEvent& event) {
    const Decision decision = handle(event.type, event.keyCode, event.flags);
    if (!decision.consoleLine.empty()) printConsoleLine(decision.consoleLine);
    // A grabbed event is the server's to deliver to us alone; one the decision
    // lets pass (a modifier change while Super is held) simply goes nowhere.
  });
  if (auto* failure = std::get_if<platform::X11KeyGrabs::Failure>(&result)) {
    if (*failure == platform::X11KeyGrabs::Failure::Refused) {
      printConsoleLine("[Osku] ❌ Failed to create event tap. This means either:");
      printConsoleLine("[Osku]    - Accessibility permission is missing, OR");
      printConsoleLine(
          "[Osku]    - Input Monitoring permission is missing (separate toggle, required for keyDown/keyUp on macOS "
          "10.15+)");
      printConsoleLine("[Osku]    Check: System Settings → Privacy & Security → Accessibility AND Input Monitoring");
    }
    return;
  }
  printConsoleLine("[Osku] ✅ Event tap created successfully");
  grabs_ = std::move(std::get<std::unique_ptr<platform::X11KeyGrabs>>(result));
}

void CommandKeyBlocker::stop() {
  if (!isActive()) return;
  grabs_.reset();
}

CommandKeyBlocker::Decision CommandKeyBlocker::handle(std::uint32_t type, std::int64_t keyCode, std::uint64_t flags) {
  using namespace platform::keyevent;
  // Grabs are never switched off behind our back the way a tap can be, so
  // the two disable notices only let the event pass.
  if (type == kTapDisabledByTimeout || type == kTapDisabledByUserInput) return {};
  if (type == kKeyDown || type == kKeyUp) {
    if ((flags & kFlagCommand) != 0) return {false, "[Osku] 🚫 Blocked Cmd+" + std::to_string(keyCode)};
    return {};
  }
  if (type == kFlagsChanged && (keyCode == kRightCommand || keyCode == kLeftCommand)) {
    return {false, "[Osku] 🚫 Blocked bare Command key press"};
  }
  return {};
}
