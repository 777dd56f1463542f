#pragma once

#include <cstdint>

// The key-event vocabulary the Command-key blocker decides on. The X11 key
// grabs translate every X key event into these terms once, so the decision
// itself never sees X key codes or modifier masks. The Super keys play the
// part of the Command keys.
namespace platform::keyevent {

// Event types.
inline constexpr std::uint32_t kKeyDown = 10;
inline constexpr std::uint32_t kKeyUp = 11;
inline constexpr std::uint32_t kFlagsChanged = 12;
inline constexpr std::uint32_t kTapDisabledByTimeout = 0xFFFFFFFE;
inline constexpr std::uint32_t kTapDisabledByUserInput = 0xFFFFFFFF;

// Modifier flags.
inline constexpr std::uint64_t kFlagAlphaShift = 0x10000;  // Lock
inline constexpr std::uint64_t kFlagShift = 0x20000;
inline constexpr std::uint64_t kFlagControl = 0x40000;
inline constexpr std::uint64_t kFlagAlternate = 0x80000;  // Alt
inline constexpr std::uint64_t kFlagCommand = 0x100000;   // Super
inline constexpr std::uint64_t kFlagNumericPad = 0x200000;  // NumLock

// Key codes of the modifier keys and of the keys used in examples.
inline constexpr std::int64_t kKeyA = 0;
inline constexpr std::int64_t kKeyQ = 12;
inline constexpr std::int64_t kRightCommand = 54;
inline constexpr std::int64_t kLeftCommand = 55;
inline constexpr std::int64_t kLeftShift = 56;
inline constexpr std::int64_t kCapsLock = 57;
inline constexpr std::int64_t kLeftOption = 58;
inline constexpr std::int64_t kLeftControl = 59;
inline constexpr std::int64_t kRightShift = 60;
inline constexpr std::int64_t kRightOption = 61;
inline constexpr std::int64_t kRightControl = 62;

struct KeyEvent {
  std::uint32_t type = 0;
  std::int64_t keyCode = 0;
  std::uint64_t flags = 0;
};

}  // namespace platform::keyevent
