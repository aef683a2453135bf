/*
 * Builds instruction streams for the interpreter tests and moves test data through the save-data
 * area. The three named emitters differ only in the group byte they hand to Group, which emits the
 * pushes before the instruction, so the last value listed ends on top of the stack. The Put
 * functions return the offset they were given, so their result can be pushed at once as an
 * operand, and the At functions read the same bytes back.
 */
#include "tests/interpreter/system_test_support.h"

#include <cstring>

#include "foundation/saves/save_data_area.h"

namespace kve::testing {

void Group(tools::ScriptAssembler& a, std::uint8_t group, std::uint8_t sub,
           const std::vector<std::int64_t>& pushed) {
  // Values from 0x80000000 up are pushed as the same 32 bits.
  for (std::int64_t value : pushed) {
    // The cast through uint32 keeps the low 32 bits, so 0xFFFFFFFE and -2 are both emitted as -2.
    a.Emit("push_i32",
           {std::int64_t{static_cast<std::int32_t>(static_cast<std::uint32_t>(value))}});
  }
  a.EmitGroup(group, sub);
}

void System(tools::ScriptAssembler& a, std::uint8_t sub, const std::vector<std::int64_t>& pushed) {
  Group(a, 0x80, sub, pushed);
}

void System81(tools::ScriptAssembler& a, std::uint8_t sub,
              const std::vector<std::int64_t>& pushed) {
  Group(a, 0x81, sub, pushed);
}

void Debug(tools::ScriptAssembler& a, std::uint8_t sub, const std::vector<std::int64_t>& pushed) {
  Group(a, 0xE0, sub, pushed);
}

std::span<std::uint8_t> SaveData() { return GetSaveDataArea(); }

std::uint32_t PutText(std::uint32_t offset, std::string_view text) {
  std::memcpy(SaveData().data() + offset, text.data(), text.size());
  // A string_view need not end in a NUL, so the one TextAt stops at is written separately: "lib"
  // at 0x120 fills 0x120 to 0x123.
  SaveData()[offset + text.size()] = 0;
  return offset;
}

std::uint32_t PutWords(std::uint32_t offset, const std::vector<std::uint32_t>& words) {
  std::memcpy(SaveData().data() + offset, words.data(), words.size() * 4);
  return offset;
}

std::string TextAt(std::uint32_t offset) {
  return reinterpret_cast<const char*>(SaveData().data() + offset);
}

std::uint32_t WordAt(std::uint32_t offset) {
  std::uint32_t word;
  std::memcpy(&word, SaveData().data() + offset, 4);
  return word;
}

void ClearSaveData(std::size_t size) { std::memset(SaveData().data(), 0, size); }

}  // namespace kve::testing
