// Key events as the form sees them: a virtual-key code and the held modifiers.
#pragma once

#include <cstdint>

namespace quelm::platform {

// Virtual-key codes of the keys the intro reacts to.
inline constexpr std::uint16_t kVkReturn = 13;
inline constexpr std::uint16_t kVkEscape = 27;
inline constexpr std::uint16_t kVkSpace = 32;
inline constexpr std::uint16_t kVkF1 = 112;
inline constexpr std::uint16_t kVkF2 = 113;
inline constexpr std::uint16_t kVkF3 = 114;
inline constexpr std::uint16_t kVkF4 = 115;

// Held modifier keys, as bits.
using ShiftState = std::uint8_t;
inline constexpr ShiftState kShift = 1;
inline constexpr ShiftState kAlt = 2;
inline constexpr ShiftState kCtrl = 4;

struct KeyEvent {
  std::uint16_t key = 0;
  ShiftState shift = 0;
  bool repeat = false;  // an automatic repeat of a held key
};

}  // namespace quelm::platform
