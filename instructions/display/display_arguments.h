// The argument kinds of the display instructions and the typed pop that takes a row's arguments
// off the evaluation stack: the script pushes them in the row's order, so the last one comes off
// first, and pointer arguments are translated as they come off. A handler names the kinds in the
// row's order and gets the values back in that order:
//
//   const auto [handle, x, y] = PopArguments<Handle, Int, Int>(thread);
//
// Lambdas do not capture the values (not every compiler the engine is built with lets a lambda
// capture a structured binding).
//
// Texts must end inside their memory and records must lie whole inside theirs; otherwise the
// script ends with the invalid-pointer message, so no handler reads past a script's memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <tuple>
#include <utility>

#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {

// A plain 32-bit value, unsigned (flags, levels, colours, counts).
struct Word {
  using Type = std::uint32_t;
  static Type Pop(CThread& thread) { return thread.Pop(); }
};
// A signed 32-bit value (positions, sizes, offsets, 16.16 values).
struct Int {
  using Type = std::int32_t;
  static Type Pop(CThread& thread) { return static_cast<std::int32_t>(thread.Pop()); }
};
// A display-object handle.
using Handle = Word;
// A bitmap number (checked by the row's validators, not here).
using Bitmap = Word;

// A NUL-terminated text; null for the null pointer.
struct Text {
  using Type = const char*;
  static Type Pop(CThread& thread) {
    const std::uint32_t pointer = thread.Pop();
    const std::span<std::uint8_t> memory = TranslatePointer(pointer, thread);
    if (memory.data() == nullptr) return nullptr;
    if (std::memchr(memory.data(), 0, memory.size()) == nullptr)
      ReportInvalidPointer(pointer, thread);
    return reinterpret_cast<const char*>(memory.data());
  }
};

// A record of Bytes bytes that the instruction reads or writes (an out area is one too).
template <std::uint32_t Bytes>
struct Record {
  using Type = std::uint8_t*;
  static Type Pop(CThread& thread) { return AccessScriptMemory(thread.Pop(), Bytes, thread); }
};

// A record of Bytes bytes as Record, or null for the null pointer.
template <std::uint32_t Bytes>
struct RecordOrNull {
  using Type = std::uint8_t*;
  static Type Pop(CThread& thread) {
    const std::uint32_t pointer = thread.Pop();
    return pointer == 0 ? nullptr : AccessScriptMemory(pointer, Bytes, thread);
  }
};

// The memory behind a pointer, as far as its space runs (empty for the null pointer).
struct Area {
  using Type = std::span<std::uint8_t>;
  static Type Pop(CThread& thread) { return PopPointer(thread); }
};

// An out area whose size the row learns from the operation: the pointer is translated as it
// comes off, and Reserve hands out the bytes the operation will write once it knows how many.
class OutArea {
 public:
  using Type = OutArea;
  static Type Pop(CThread& thread) {
    OutArea area;
    area.pointer_ = thread.Pop();
    area.memory_ = TranslatePointer(area.pointer_, thread);
    return area;
  }
  bool IsNull() const { return pointer_ == 0; }
  // The first bytes of the area; too few behind the pointer (or the null pointer, unless bytes
  // is 0) ends the script with the invalid-pointer message, before anything is written.
  std::span<std::uint8_t> Reserve(std::uint64_t bytes, CThread& thread) const {
    if (bytes > memory_.size()) ReportInvalidPointer(pointer_, thread);
    return memory_.first(static_cast<std::size_t>(bytes));
  }

 private:
  std::uint32_t pointer_ = 0;
  std::span<std::uint8_t> memory_;
};

namespace display_arguments_detail {
template <typename... Kinds, std::size_t... I>
void PopReversed(std::tuple<typename Kinds::Type...>& out, CThread& thread,
                 std::index_sequence<I...>) {
  constexpr std::size_t n = sizeof...(Kinds);
  using KindList = std::tuple<Kinds...>;
  ((std::get<n - 1 - I>(out) = std::tuple_element_t<n - 1 - I, KindList>::Pop(thread)), ...);
}
}  // namespace display_arguments_detail

// The row's arguments in the row's order, popped last first.
template <typename... Kinds>
std::tuple<typename Kinds::Type...> PopArguments(CThread& thread) {
  std::tuple<typename Kinds::Type...> out{};
  display_arguments_detail::PopReversed<Kinds...>(out, thread, std::index_sequence_for<Kinds...>{});
  return out;
}

// Little-endian 32-bit words of a record.
inline std::uint32_t ReadWord(const std::uint8_t* record, std::size_t index) {
  std::uint32_t value = 0;
  std::memcpy(&value, record + 4 * index, 4);
  return value;
}
inline void WriteWord(std::uint8_t* record, std::size_t index, std::uint32_t value) {
  std::memcpy(record + 4 * index, &value, 4);
}

}  // namespace kve
