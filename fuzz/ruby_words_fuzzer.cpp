// Feeds arbitrary bytes to the ruby dictionary: the input up to its first NUL is read as lines of
// words and readings, the rest is searched for those words and listed into buffers of several
// sizes, and each word is removed again. Texts may be Shift-JIS or UTF-8, as the bytes decide.
// Nothing may read past the bytes given or write past a buffer, and a listing must be whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "text/messages/ruby_dictionary.h"

namespace {

void CheckListing(kve::messages::RubyDictionary& dictionary, const char* text,
                  std::size_t capacity) {
  std::vector<char> out(capacity + 1, '\x7F');
  std::size_t needed = 0;
  const std::uint32_t words =
      dictionary.FindWords(std::span<char>(out.data(), capacity), text, &needed);
  if (out[capacity] != '\x7F') std::abort();  // written past the capacity
  if (capacity == 0) return;
  const std::size_t written = std::strlen(out.data());
  // Whole lines only; all of them when they fit.
  if (written > 0 && out[written - 1] != '\n') std::abort();
  if (needed <= capacity && written + 1 != needed) std::abort();
  if (written > 0 && words == 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* begin = reinterpret_cast<const char*>(data);
  const char* split = std::find(begin, begin + size, '\0');
  const std::string lines(begin, split);
  const std::string text(split == begin + size ? split : split + 1, begin + size);

  kve::messages::RubyDictionary dictionary;
  dictionary.AddWordsFromText(lines.c_str());
  for (const std::size_t capacity :
       {std::size_t{0}, std::size_t{1}, std::size_t{17}, std::size_t{4096}}) {
    CheckListing(dictionary, text.c_str(), capacity);
  }
  dictionary.Match(text);
  // Every word removed leaves the dictionary empty.
  while (!dictionary.entries().empty()) {
    const std::string word = dictionary.entries().front().word;
    if (!dictionary.RemoveWord(word.c_str())) std::abort();
  }

  // The engine's dictionary takes the same lines.
  kve::messages::AddRubyWordsFromText(lines.c_str());
  std::size_t needed = 0;
  kve::messages::FindRubyWords({}, text.c_str(), &needed);
  kve::messages::ClearRubyDictionary();
  return 0;
}
