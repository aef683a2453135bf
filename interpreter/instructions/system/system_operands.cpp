/*
 * Moves texts, words and lists between script memory and the C++ values that instruction handlers
 * work with. AccessScriptMemory resolves a pointer where the size is known beforehand;
 * TranslatePointer serves where the code must scan or cut to the bytes behind it. What is read
 * comes back as owned strings and vectors, so it does not depend on script memory staying
 * unchanged. Words go through memcpy, so a script pointer need not be aligned.
 */
#include "interpreter/instructions/system/system_operands.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {

std::optional<std::string> PopOptionalString(CThread& thread) {
  const std::optional<std::string_view> text = thread.ReadString(thread.Pop());
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::string PopString(CThread& thread) { return PopOptionalString(thread).value_or(""); }

std::vector<std::uint32_t> ReadZeroEndedWords(CThread& thread, std::uint32_t pointer,
                                              std::size_t limit) {
  std::vector<std::uint32_t> words;
  if (pointer == 0) return words;
  const std::span<std::uint8_t> memory = TranslatePointer(pointer, thread);
  for (std::size_t at = 0; words.size() < limit; at += 4) {
    // The offset grows by 4 only after 4 bytes were found, so the subtraction cannot wrap. With 10
    // bytes and no 0 word, offset 8 leaves 2 and is reported.
    if (memory.size() - at < 4) ReportInvalidPointer(pointer, thread);
    std::uint32_t word;
    std::memcpy(&word, memory.data() + at, 4);
    if (word == 0) break;
    words.push_back(word);
  }
  return words;
}

std::vector<std::string> ReadZeroEndedStrings(CThread& thread, std::uint32_t pointer) {
  std::vector<std::string> texts;
  for (std::uint32_t text : ReadZeroEndedWords(thread, pointer)) {
    texts.emplace_back(thread.ReadString(text).value_or(""));
  }
  return texts;
}

std::vector<std::optional<std::string>> ReadStringPointers(CThread& thread, std::uint32_t pointer,
                                                           std::uint32_t count) {
  // The product is taken in 64 bits: a count of 0x40000000 would wrap to 0 bytes in 32.
  const std::uint8_t* words = AccessScriptMemory(pointer, std::uint64_t{count} * 4, thread);
  std::vector<std::optional<std::string>> texts;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t text;
    std::memcpy(&text, words + std::size_t{i} * 4, 4);
    const std::optional<std::string_view> read = thread.ReadString(text);
    texts.push_back(read ? std::optional<std::string>(*read) : std::nullopt);
  }
  return texts;
}

void WriteTextToScript(CThread& thread, std::uint32_t pointer, std::string_view text,
                       std::uint32_t room) {
  std::uint8_t* out = AccessScriptMemory(pointer, room, thread);
  // Room must be at least 1, since room - 1 is unsigned. Room 4 turns "abcdef" into "abc" and the
  // NUL.
  const std::size_t length = std::min<std::size_t>(text.size(), room - 1);
  std::memcpy(out, text.data(), length);
  out[length] = 0;
}

void WriteTextWithinExtent(CThread& thread, std::uint32_t pointer, std::string_view text) {
  const std::span<std::uint8_t> memory = TranslatePointer(pointer, thread);
  // An empty extent has to stop here, because size - 1 below would wrap.
  if (memory.empty()) ReportInvalidPointer(pointer, thread);
  const std::size_t length = std::min(text.size(), memory.size() - 1);
  std::memcpy(memory.data(), text.data(), length);
  memory[length] = 0;
}

void WriteWordToScript(CThread& thread, std::uint32_t pointer, std::uint32_t value) {
  std::memcpy(AccessScriptMemory(pointer, 4, thread), &value, 4);
}

void PushResultWithWord(CThread& thread, std::uint32_t result, std::uint32_t pointer,
                        std::uint32_t value) {
  if (result == 0) WriteWordToScript(thread, pointer, value);
  thread.Push(result);
}

}  // namespace kve
