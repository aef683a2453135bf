/*
 * Finds the readings of words at given places in UTF-8 text. The entries stand in order of
 * preference, one-time words first in the order added, then lasting words from longest to
 * shortest, so the first hit is the right one. IndexEntries sorts pointers to them into groups and
 * must run whenever an entry is added or removed; MatchAt then searches a single group. The free
 * functions at the end work on one process-wide dictionary, while a text job may build its own.
 */
#include "text/messages/ruby_dictionary.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "foundation/text/engine_code_page.h"
#include "text/layout/message_tags.h"
#include "text/layout/utf16_text.h"

namespace kve::messages {
namespace {

constexpr std::size_t kMaxPartBytes = 255;

RubyDictionary dictionary;

// Engine text (its encoding detected) as UTF-8.
std::optional<std::string> EngineTextToUtf8(const char* text, Conversion conversion) {
  const std::optional<std::u16string> wide = DecodeText(DetectedCodePage(text), text, conversion);
  if (!wide) return std::nullopt;
  return EncodeText(platform::CodePage::kUtf8, *wide, conversion);
}

// The bytes of one UTF-8 character at the start of the text (1 for a stray byte).
std::size_t Utf8CharLength(std::string_view text) {
  // The text must not be empty. A lead byte of 0xE3 gives 3, a continuation byte such as 0x81
  // gives 1, and the final minimum keeps a character cut off at the end inside the text.
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 1;
  if (lead >= 0xF0 && lead < 0xF8) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = lead < 0xF0 ? 3 : 1;
  } else if (lead >= 0xC0) {
    length = 2;
  }
  return std::min(length, text.size());
}

// The first four bytes of a text, zero-padded.
std::uint32_t HeadOf(std::string_view text) {
  std::uint32_t head = 0;
  // The bytes are copied in memory order, so the number is only good for comparing with another
  // result of this function, not for sorting.
  std::memcpy(&head, text.data(), std::min<std::size_t>(text.size(), 4));
  return head;
}

// The offset of the first byte after the tags at the start of the text.
std::size_t PastTags(std::string_view text) {
  std::size_t start = 0;
  while (const std::size_t tag = layout::TagLengthAt(text, start)) start += tag;
  return start;
}

// The code points of UTF-16 text, a surrogate pair giving one.
std::u32string CodePoints(std::u16string_view text) {
  std::u32string codes;
  for (std::size_t i = 0; i < text.size(); i += layout::UnitsAt(text, i)) {
    codes.push_back(layout::CodeAt(text, i));
  }
  return codes;
}

}  // namespace

// Both parts are converted strictly before the list is touched, so a failure changes nothing.
// Because words are kept as UTF-8, the same word given in two encodings is recognised as one.
bool RubyDictionary::Add(std::string_view word, platform::CodePage word_page,
                         std::string_view reading, platform::CodePage reading_page, bool one_time) {
  if (word.empty() || reading.empty()) return false;
  const std::optional<std::u16string> wide_word = DecodeText(word_page, word, Conversion::kStrict);
  const std::optional<std::u16string> wide_reading =
      DecodeText(reading_page, reading, Conversion::kStrict);
  if (!wide_word || !wide_reading || wide_word->empty() || wide_reading->empty()) return false;
  const std::optional<std::string> utf8_word =
      EncodeText(platform::CodePage::kUtf8, *wide_word, Conversion::kStrict);
  const std::optional<std::string> utf8_reading =
      EncodeText(platform::CodePage::kUtf8, *wide_reading, Conversion::kStrict);
  if (!utf8_word || !utf8_reading) return false;

  RubyEntry entry;
  entry.word = *utf8_word;
  entry.word_chars = static_cast<std::uint32_t>(CodePoints(*wide_word).size());
  entry.reading = *wide_reading;
  entry.reading_utf8 = *utf8_reading;
  entry.reading_codes = CodePoints(*wide_reading);
  entry.one_time = one_time;
  entry.head = HeadOf(entry.word);
  // The mask has 0xFF for each byte the word really has. A three-byte word leaves the fourth byte
  // 0, so whatever follows the word in the text does not spoil the comparison.
  entry.head_mask = HeadOf(std::string(std::min<std::size_t>(entry.word.size(), 4), '\xFF'));

  if (one_time) {
    // One-time words go behind the earlier ones and ahead of the lasting ones. Duplicates are kept
    // on purpose of use: adding a word twice with two readings serves its first two occurrences in
    // that order.
    const auto after = std::find_if(entries_.begin(), entries_.end(),
                                    [](const RubyEntry& e) { return !e.one_time; });
    entries_.insert(after, std::move(entry));
    IndexEntries();
    return true;
  }
  for (RubyEntry& existing : entries_) {
    // Only the reading is exchanged; the word, its head and its place in the list stay, so the
    // index remains valid without a rebuild.
    if (!existing.one_time && existing.word == entry.word) {
      existing.reading = std::move(entry.reading);
      existing.reading_utf8 = std::move(entry.reading_utf8);
      existing.reading_codes = std::move(entry.reading_codes);
      return true;
    }
  }
  // Inserting before the first lasting word of equal or smaller byte length keeps the lengths
  // descending: a 6-byte word goes between 9 and 3. A long word is thus tried before a shorter one
  // that it begins with.
  const auto before = std::find_if(entries_.begin(), entries_.end(), [&](const RubyEntry& e) {
    return !e.one_time && e.word.size() <= entry.word.size();
  });
  entries_.insert(before, std::move(entry));
  IndexEntries();
  return true;
}

bool RubyDictionary::AddWord(const char* word, const char* reading) {
  if (word == nullptr || reading == nullptr) return false;
  return Add(word, DetectedCodePage(word), reading, DetectedCodePage(reading), false);
}

bool RubyDictionary::AddOneTimeWord(const char* word, const char* reading) {
  if (word == nullptr || reading == nullptr) return false;
  return Add(word, DetectedCodePage(word), reading, DetectedCodePage(reading), true);
}

bool RubyDictionary::RemoveWord(const char* word) {
  if (word == nullptr) return false;
  const std::optional<std::string> utf8 = EngineTextToUtf8(word, Conversion::kStrict);
  if (!utf8) return false;
  // The first equal entry goes, which is a one-time word if there is one; a lasting entry for the
  // same word then needs a second call.
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const RubyEntry& e) { return e.word == *utf8; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  // The index still holds a pointer to the erased entry until this rebuild.
  IndexEntries();
  return true;
}

void RubyDictionary::Clear() {
  entries_.clear();
  IndexEntries();
}

// The index points into the entries of its own dictionary, so it is rebuilt here rather than
// copied; copied pointers would refer to the other object's entries.
RubyDictionary::RubyDictionary(const RubyDictionary& other) : entries_(other.entries_) {
  IndexEntries();
}

RubyDictionary& RubyDictionary::operator=(const RubyDictionary& other) {
  entries_ = other.entries_;
  IndexEntries();
  return *this;
}

void RubyDictionary::IndexEntries() {
  std::array<std::uint32_t, kGroups + 1> counts{};
  // A counting sort: sizes are counted one place further on, so that the running sums become start
  // offsets. Groups of 2, 0 and 3 entries give 0, 2, 2, 5, and an empty group has equal start and
  // end.
  for (const RubyEntry& entry : entries_) ++counts[GroupOf(entry.word) + 1];
  for (std::size_t group = 0; group < kGroups; ++group) counts[group + 1] += counts[group];
  // The offsets are saved before the last loop, which uses counts as write positions and moves
  // them on. That loop follows list order, so the preference order also holds within each group.
  group_starts_ = counts;
  grouped_.resize(entries_.size());
  for (RubyEntry& entry : entries_) grouped_[counts[GroupOf(entry.word)]++] = &entry;
}

void RubyDictionary::AddWordsFromText(const char* text) {
  if (text == nullptr) return;
  const EncodingCode encoding = DetectUtf8(text);
  // The encoding is detected once from the whole text and used for every line.
  const platform::CodePage page = DetectedCodePage(text);
  const std::string_view all(text);
  std::size_t line_start = 0;
  while (line_start < all.size()) {
    std::size_t line_end = all.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = all.size();
    // The backslash is looked for character by character: in Shift-JIS it can be the second
    // byte of a two-byte character.
    std::size_t separator = std::string_view::npos;
    for (std::size_t p = line_start; p < line_end;) {
      if (all[p] == '\\') {
        separator = p;
        break;
      }
      const std::size_t length = NextCharCode(nullptr, nullptr, text + p, encoding);
      // At least one byte is taken even when no length is reported, or the loop would not end.
      p += std::max<std::size_t>(length, 1);
    }
    if (separator != std::string_view::npos && separator < line_end) {
      // The first backslash splits the line; later ones belong to the reading. Five bytes with the
      // backslash at offset 2 give a word of 2 bytes and a reading of 5 - 2 - 1 = 2.
      const std::string_view word = all.substr(line_start, separator - line_start);
      const std::string_view reading = all.substr(separator + 1, line_end - separator - 1);
      // An overlong part drops just its own line, and Add turns away lines with an empty word or
      // reading.
      if (word.size() <= kMaxPartBytes && reading.size() <= kMaxPartBytes) {
        Add(word, page, reading, page, false);
      }
    }
    line_start = line_end + 1;
  }
}

RubyMatch RubyDictionary::MatchAt(std::string_view utf8_text, std::size_t start) {
  if (start >= utf8_text.size()) return RubyMatch{nullptr, start};
  const std::string_view text = utf8_text.substr(start);
  // This relies on GroupOf giving a word and any text that begins with it the same group;
  // otherwise the word would not be found.
  const std::size_t group = GroupOf(text);
  if (group_starts_[group] == group_starts_[group + 1]) return RubyMatch{nullptr, start};
  return FirstInGroup(text, start, group);
}

RubyMatch RubyDictionary::FirstInGroup(std::string_view text, std::size_t start,
                                       std::size_t group) {
  const std::uint32_t head = HeadOf(text);
  for (std::size_t i = group_starts_[group]; i < group_starts_[group + 1]; ++i) {
    RubyEntry& entry = *grouped_[i];
    // The masked head rejects most candidates with one integer comparison. A spent one-time word
    // stays in the list but is passed over, which lets a lasting entry for the same word answer
    // from then on.
    if ((head & entry.head_mask) != entry.head || (entry.one_time && entry.uses > 0)) continue;
    if (text.substr(0, entry.word.size()) != entry.word) continue;
    // A match spends the one-time word, so asking twice at the same place can give different
    // answers.
    if (entry.one_time) ++entry.uses;
    return RubyMatch{&entry, start};
  }
  return RubyMatch{nullptr, start};
}

RubyMatch RubyDictionary::MatchPastTags(std::string_view utf8_text) {
  // The start in the result is the offset past the tags in the given text, even when no entry
  // matches.
  return MatchAt(utf8_text, PastTags(utf8_text));
}

const RubyEntry* RubyDictionary::Find(std::string_view utf8_word) const {
  // Compares the whole word, and neither skips spent one-time words nor spends any.
  for (const RubyEntry& entry : entries_) {
    if (entry.word == utf8_word) return &entry;
  }
  return nullptr;
}

void RubyDictionary::RemoveOneTimeWords() {
  entries_.remove_if([](const RubyEntry& e) { return e.one_time; });
  IndexEntries();
}

std::uint32_t RubyDictionary::FindWords(std::span<char> out, const char* text,
                                        std::size_t* needed) {
  // Characters that cannot be converted are substituted rather than failing the search. Null or
  // failed text counts as empty and still produces a terminated result.
  const std::string utf8 =
      text != nullptr ? EngineTextToUtf8(text, Conversion::kSubstitute).value_or("") : "";
  std::uint32_t count = 0;
  std::size_t total = 0;
  std::size_t written = 0;
  for (std::size_t p = 0; p < utf8.size();) {
    const RubyMatch match = MatchAt(utf8, p);
    if (match.entry == nullptr) {
      // Moving on by a whole character keeps a match from starting in the middle of one.
      p += Utf8CharLength(std::string_view(utf8).substr(p));
      continue;
    }
    ++count;
    const std::string line = match.entry->word + '\\' + match.entry->reading_utf8 + '\n';
    // A line goes in only while it and the closing NUL fit, and only after lines that fitted.
    if (written == total && total + line.size() < out.size()) {
      std::memcpy(out.data() + written, line.data(), line.size());
      written += line.size();
    }
    // The total grows even for lines that did not fit, so an empty span can be passed first to
    // learn the needed size. A 6-byte word with a 9-byte reading adds 6 + 1 + 9 + 1 = 17.
    total += line.size();
    // The search resumes behind the matched word, so matches do not overlap.
    p += match.entry->word.size();
  }
  if (!out.empty()) out[written] = '\0';
  if (needed != nullptr) *needed = total + 1;
  return count;
}

RubyDictionary& GetRubyDictionary() { return dictionary; }

bool AddRubyWord(const char* word, const char* reading) {
  return dictionary.AddWord(word, reading);
}

bool RemoveRubyWord(const char* word) { return dictionary.RemoveWord(word); }

void ClearRubyDictionary() { dictionary.Clear(); }

std::uint32_t AddRubyWordsFromText(const char* text) {
  dictionary.AddWordsFromText(text);
  // The result is 1 even when the text is null or holds no usable line.
  return 1;
}

std::uint32_t FindRubyWords(std::span<char> out, const char* text, std::size_t* needed) {
  return dictionary.FindWords(out, text, needed);
}

}  // namespace kve::messages
