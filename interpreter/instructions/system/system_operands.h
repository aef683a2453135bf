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

// The texts of a list of text pointers ended by a 0 word (a null pointer: no list).
std::vector<std::string> ReadZeroEndedStrings(CThread& thread, std::uint32_t pointer);
// The texts of count text pointers at the pointer (a null text pointer gives nullopt).
std::vector<std::optional<std::string>> ReadStringPointers(CThread& thread, std::uint32_t pointer,
                                                           std::uint32_t count);

// Writes the text and a NUL at the pointer, which must hold room bytes; the text is cut to
// room - 1 bytes.
void WriteTextToScript(CThread& thread, std::uint32_t pointer, std::string_view text,
                       std::uint32_t room);
// Writes the text and a NUL at the pointer, cut to the memory behind it (which holds at least
// the NUL).
void WriteTextWithinExtent(CThread& thread, std::uint32_t pointer, std::string_view text);
// Stores the 32-bit value at the pointer.
void WriteWordToScript(CThread& thread, std::uint32_t pointer, std::uint32_t value);
// Stores the value at the pointer when the result is 0, then pushes the result.
void PushResultWithWord(CThread& thread, std::uint32_t result, std::uint32_t pointer,
                        std::uint32_t value);

}  // namespace kve
