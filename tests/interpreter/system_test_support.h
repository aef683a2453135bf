// Helpers for the script tests of the system-control group $80: emitting its instructions with the
// values they pop, and texts and words placed in the save-data area, whose script pointers are
// their offsets (tag 0), and read back from it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/script_assembler.h"

namespace kve::testing {

// Pushes the values in order (as 32-bit words), then emits the group's instruction sub.
void Group(tools::ScriptAssembler& a, std::uint8_t group, std::uint8_t sub,
           const std::vector<std::int64_t>& pushed = {});
// The same for the groups $80, $81 and $E0.
void System(tools::ScriptAssembler& a, std::uint8_t sub,
            const std::vector<std::int64_t>& pushed = {});
void System81(tools::ScriptAssembler& a, std::uint8_t sub,
              const std::vector<std::int64_t>& pushed = {});
void Debug(tools::ScriptAssembler& a, std::uint8_t sub,
           const std::vector<std::int64_t>& pushed = {});

std::span<std::uint8_t> SaveData();
// Puts the text and its NUL at the offset; the script pointer.
std::uint32_t PutText(std::uint32_t offset, std::string_view text);
std::uint32_t PutWords(std::uint32_t offset, const std::vector<std::uint32_t>& words);
// The NUL-terminated text at the offset.
std::string TextAt(std::uint32_t offset);
std::uint32_t WordAt(std::uint32_t offset);
// Clears the first size bytes.
void ClearSaveData(std::size_t size = 0x4000);

}  // namespace kve::testing
