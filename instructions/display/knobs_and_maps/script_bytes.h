// The bytes a script hands over as a pointer and a size: they must lie whole in script memory,
// else the script ends with the invalid-pointer message before anything happens.
#pragma once

#include <cstdint>
#include <span>

#include "interpreter/memory/script_memory.h"

namespace kve {

inline std::span<const std::uint8_t> ScriptBytes(std::uint32_t pointer, std::uint32_t size,
                                                 CThread& thread) {
  return {AccessScriptMemory(pointer, size, thread), size};
}

}  // namespace kve
