// A script's memory area that an evaluation service reads or writes. Take hands out the area's
// first bytes; when the area is smaller, the caller's Take does not return (a script ends with
// the invalid-pointer report), so a service takes every area it needs before it writes into any.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace kve {

class ScriptArea {
 public:
  virtual ~ScriptArea() = default;
  virtual bool IsNull() const = 0;
  virtual std::span<std::uint8_t> Take(std::uint64_t bytes) = 0;
};

// Little-endian 32-bit words at the start of an area.
inline void PutWords(std::span<std::uint8_t> area, std::span<const std::uint32_t> words) {
  if (!words.empty()) std::memcpy(area.data(), words.data(), words.size() * 4);
}

}  // namespace kve
