// What the rows of group $B0 share: a text out area, into which a text goes back cut at a
// character boundary to the area's extent with its NUL, and the handle refusal of the child
// windows.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {

class TextOutArea {
 public:
  TextOutArea() = default;
  TextOutArea(std::uint32_t pointer, std::span<std::uint8_t> memory)
      : pointer_(pointer), memory_(memory) {}
  // The area as a buffer for text (null for the null pointer) and its size.
  char* data() const { return reinterpret_cast<char*>(memory_.data()); }
  std::size_t size() const { return memory_.size(); }
  // Writes the engine text and its NUL; an area without room for the NUL (the null pointer)
  // ends the script with the invalid-pointer message.
  void Write(std::string_view text, CThread& thread) const;

 private:
  std::uint32_t pointer_ = 0;
  std::span<std::uint8_t> memory_;
};

// The argument kind of a text out area (display_arguments.h).
struct TextOut {
  using Type = TextOutArea;
  static Type Pop(CThread& thread) {
    const std::uint32_t pointer = thread.Pop();
    return {pointer, TranslatePointer(pointer, thread)};
  }
};

[[noreturn]] void ReportChildWindowHandle(CThread& thread);

}  // namespace kve
