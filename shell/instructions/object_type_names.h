// The names of the display-object types as the debug lists show them, indexed by type code.
#pragma once

#include <array>
#include <cstdint>

namespace kve {

inline constexpr std::array<const char*, 11> kObjectTypeNames = {
    "BG",       "Map",    "Sprite",  "Window", "PrtclScrn", "RainScrn",
    "Effector", "Filter", "Virtual", "Group",  "Knob"};

// "?" for a code past the table.
inline const char* ObjectTypeName(std::uint32_t type) {
  return type < kObjectTypeNames.size() ? kObjectTypeNames[type] : "?";
}

}  // namespace kve
