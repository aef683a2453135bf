// What the system-control instructions take from scripts and give back to them beyond plain
// values: texts at script pointers, lists ended by a 0 word (key lists and lists of text
// pointers), and texts written into script buffers. Every read and write stays inside the memory
// behind the pointer; running past it is the invalid-pointer fatal error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kve {

class CThread;

// Script buffers that receive a path hold this many bytes.
inline constexpr std::uint32_t kScriptPathBufferSize = 780;

// The text at a popped pointer; nullopt for the null pointer.
std::optional<std::string> PopOptionalString(CThread& thread);
// The same with the null pointer read as an empty text.
std::string PopString(CThread& thread);

// The words of a list at the pointer up to its 0 word, at most limit of them (the list is not
// read further once limit words were taken). A null pointer gives an empty list.
std::vector<std::uint32_t> ReadZeroEndedWords(
    CThread& thread, std::uint32_t pointer,
    std::size_t limit = std::numeric_limits<std::size_t>::max());

// Writes the text and a NUL at the pointer, which must hold room bytes; the text is cut to
// room - 1 bytes.
void WriteTextToScript(CThread& thread, std::uint32_t pointer, std::string_view text,
                       std::uint32_t room);

}  // namespace kve
