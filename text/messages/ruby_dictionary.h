// The ruby dictionary: words and the readings shown above them. A message's text is searched for
// the dictionary's words, and each occurrence gets its reading (see text/layout/ruby_layout.h).
// One-time words (from the ruby tags of a message) stand first, in the order they were added,
// and serve one occurrence each until the layout that used them removes them; permanent words
// follow, longest first, so that a longer word wins over a shorter one that begins it.
//
// Words and readings are given as engine text (Shift-JIS or UTF-8) and kept as UTF-8; matching
// compares UTF-8 bytes. An empty word or reading is refused: it would match everywhere and
// spread its reading over no characters. The engine keeps one global dictionary; one-shot text
// drawing builds local ones. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/text.h"

namespace kve::messages {

struct RubyEntry {
  std::string word;  // UTF-8, not empty
  std::uint32_t word_chars = 0;
  std::u16string reading;  // not empty
  std::string reading_utf8;
  std::u32string reading_codes;  // one code point per reading character
  bool one_time = false;
  std::uint32_t uses = 0;  // a one-time word serves while this is 0
  // The word's first bytes (up to four) and their mask: matching tests them before the word.
  std::uint32_t head = 0;
  std::uint32_t head_mask = 0;
};

// Where a dictionary word begins a text, and which entry it is.
struct RubyMatch {
  const RubyEntry* entry = nullptr;  // null: no word begins there
  std::size_t start = 0;             // byte offset of the word (after the tags skipped)
};

class RubyDictionary {
 public:
  RubyDictionary() = default;
  // A copy has its own index of its own entries.
  RubyDictionary(const RubyDictionary& other);
  RubyDictionary& operator=(const RubyDictionary& other);

  // A permanent word; a permanent entry with the same word gets the new reading instead. False,
  // changing nothing, for an empty or unconvertible word or reading.
  bool AddWord(const char* word, const char* reading);
  // A one-time word, after the other one-time words. False as AddWord.
  bool AddOneTimeWord(const char* word, const char* reading);
  // Removes the first entry with that word; false when there is none.
  bool RemoveWord(const char* word);
  void Clear();
  // Adds the words of lines "word\reading" separated by line feeds (the last may end with the
  // text). A line without a backslash, with an empty part or with a part of 256 bytes or more
  // is skipped.
  void AddWordsFromText(const char* text);
  // The first usable entry whose word begins the UTF-8 text once the tags at its start are
  // skipped; a one-time entry that matches is used up.
  RubyMatch Match(std::string_view utf8_text) {
    // Inline, as the layout asks at every character: most places begin no tag and no word.
    if (!utf8_text.empty() && utf8_text[0] != '<') {
      const std::size_t group = GroupOf(utf8_text);
      if (group_starts_[group] == group_starts_[group + 1]) return RubyMatch{};
    }
    return MatchPastTags(utf8_text);
  }
  // The first entry with exactly that UTF-8 word, used or not; null when there is none.
  const RubyEntry* Find(std::string_view utf8_word) const;
  void RemoveOneTimeWords();
  // Walks the text (engine text) character by character; where a word begins, counts it, adds
  // "word\reading\n" (UTF-8) to the listing and skips the word's other characters. Writes as
  // many whole lines as fit into out with a terminating NUL (nothing for an empty span) and the
  // full listing's size with its NUL into *needed (when given). Returns the number of words.
  std::uint32_t FindWords(std::span<char> out, const char* text, std::size_t* needed);

  const std::list<RubyEntry>& entries() const { return entries_; }

 private:
  bool Add(std::string_view word, platform::CodePage word_page, std::string_view reading,
           platform::CodePage reading_page, bool one_time);
  RubyMatch MatchPastTags(std::string_view utf8_text);
  RubyMatch MatchAt(std::string_view utf8_text, std::size_t start);
  // The first usable entry of the group whose word begins the text (which is at start).
  RubyMatch FirstInGroup(std::string_view text, std::size_t start, std::size_t group);
  void IndexEntries();

  std::list<RubyEntry> entries_;
  // The entries grouped by a hash of their word's first character, each group in the order of
  // the entries, rebuilt whenever the entries change: matching walks only the group of the
  // text's first character, which for most places of a text is empty.
  static constexpr std::size_t kGroups = 256;
  // The group of a word, or of a text (not empty) that may begin with one: a hash of the first
  // one to four bytes, as many as the lead byte says the first character has. Every word is
  // whole UTF-8, so a text that begins with a word has the word's group; a text too short for
  // its first character begins no word, whatever its group.
  static std::size_t GroupOf(std::string_view text) {
    // The bytes to keep by the lead byte's high half.
    static constexpr std::array<std::uint32_t, 16> kFirstCharacter = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF,   0xFF,   0xFF,     0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFFFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::uint32_t first = 0;
    if (text.size() >= 4) {
      first = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t{bytes[3]} << 24;
    } else {
      for (std::size_t i = 0; i < text.size(); ++i) first |= std::uint32_t{bytes[i]} << (8 * i);
    }
    first &= kFirstCharacter[bytes[0] >> 4];
    return (first * 0x9E3779B1u) >> 24;  // 8 bits: kGroups
  }
  std::vector<RubyEntry*> grouped_;
  std::array<std::uint32_t, kGroups + 1> group_starts_{};
};

// The engine's dictionary, which scripts fill.
RubyDictionary& GetRubyDictionary();

// The script services on the engine's dictionary.
bool AddRubyWord(const char* word, const char* reading);
bool RemoveRubyWord(const char* word);
void ClearRubyDictionary();
// Always 1.
std::uint32_t AddRubyWordsFromText(const char* text);
std::uint32_t FindRubyWords(std::span<char> out, const char* text, std::size_t* needed);

}  // namespace kve::messages
