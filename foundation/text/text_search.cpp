/*
 * Searches byte strings by decoding them character by character and comparing codes, and compares
 * UTF-16 texts by their common units. The encoding is settled once from the searched text and then
 * applied to the pattern as well, so both sides yield comparable codes. FindSubstringMatch does
 * the work for the other substring routines, which only reshape its result.
 */
#include "foundation/text/text_search.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kve {
namespace {

EncodingCode ResolveSearchEncoding(const char* text, EncodingCode encoding) {
  return encoding == kEncodingUnspecified ? DetectUtf8(text) : encoding;
}

// Guards the stepping loop in FindCharCode: for other codes NextCharCode returns length 0 and the
// loop would not end.
bool IsSteppable(EncodingCode encoding) {
  return encoding == kEncodingShiftJis || encoding == kEncodingUtf8 ||
         encoding == kEncodingSingleByte;
}

}  // namespace

std::optional<TextMatch> FindSubstringMatch(const char* text, const char* pattern,
                                            EncodingCode encoding) {
  if (text == nullptr || pattern == nullptr || *text == 0) return std::nullopt;
  encoding = ResolveSearchEncoding(text, encoding);
  if (encoding == kEncodingSingleByte) {
    // With an empty pattern strstr returns the text itself, giving offset 0 and length 0 as in the
    // other encodings.
    const char* found = std::strstr(text, pattern);
    if (found == nullptr) return std::nullopt;
    return TextMatch{static_cast<std::size_t>(found - text), std::strlen(pattern)};
  }
  if (encoding != kEncodingShiftJis && encoding != kEncodingUtf8) return std::nullopt;
  if (*pattern == 0) return TextMatch{};

  std::vector<std::uint32_t> wanted;
  for (const char* p = pattern; *p != 0;) {
    std::uint32_t code = 0;
    p += NextCharCode(&code, nullptr, p, encoding);
    wanted.push_back(code);
  }
  // Candidates begin only at character starts. In Shift-JIS 83 5C is one character, so a search
  // for a backslash does not hit its second byte.
  for (const char* start = text; *start != 0;
       start += NextCharCode(nullptr, nullptr, start, encoding)) {
    const char* p = start;
    std::size_t matched = 0;
    // Running into the terminator leaves `matched` short of the pattern, so a pattern longer than
    // the rest of the text fails.
    while (matched < wanted.size() && *p != 0) {
      std::uint32_t code = 0;
      const std::size_t length = NextCharCode(&code, nullptr, p, encoding);
      if (code != wanted[matched]) break;
      p += length;
      ++matched;
    }
    if (matched == wanted.size()) {
      return TextMatch{static_cast<std::size_t>(start - text), static_cast<std::size_t>(p - start)};
    }
  }
  return std::nullopt;
}

const char* FindSubstring(const char* text, const char* pattern, EncodingCode encoding) {
  const std::optional<TextMatch> match = FindSubstringMatch(text, pattern, encoding);
  return match ? text + match->offset : nullptr;
}

int FindSubstringIndex(const char* text, const char* pattern, EncodingCode encoding) {
  const std::optional<TextMatch> match = FindSubstringMatch(text, pattern, encoding);
  return match ? static_cast<int>(match->offset) : -1;
}

const char* FindCharCode(const char* text, std::uint32_t code, EncodingCode encoding) {
  if (text == nullptr) return nullptr;
  encoding = ResolveSearchEncoding(text, encoding);
  if (!IsSteppable(encoding)) return nullptr;
  for (const char* p = text;;) {
    if (*p == 0) return code == 0 ? p : nullptr;
    std::uint32_t c = 0;
    const std::size_t length = NextCharCode(&c, nullptr, p, encoding);
    // A lead byte cut off by the terminator can decode to 0; only the terminator is code 0.
    if (c == code && code != 0) return p;
    p += length;
  }
}

const char* FindLastCharCode(const char* text, std::uint32_t code) {
  if (text == nullptr) return nullptr;
  const EncodingCode encoding = DetectUtf8(text);
  const char* last = nullptr;
  // Scans forward from the start because a byte seen from behind is ambiguous: 0x5C may be a
  // backslash or the trail of a two-byte character.
  const char* p = text;
  while (*p != 0) {
    std::uint32_t c = 0;
    const std::size_t length = NextCharCode(&c, nullptr, p, encoding);
    if (c == code) last = p;
    p += length;
  }
  return code == 0 ? p : last;
}

char* LowerCaseAscii(char* text) {
  if (text == nullptr) return nullptr;
  const EncodingCode encoding = DetectUtf8(text);
  for (char* p = text; *p != 0;) {
    const std::size_t length = NextCharCode(nullptr, nullptr, p, encoding);
    // The length test protects trail bytes: in Shift-JIS 83 41 the second byte equals 'A', and
    // changing it would produce another character.
    if (length == 1 && *p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    p += length;
  }
  return text;
}

// Edit distance where deleting, inserting and keeping a character each cost one step; the
// steps saved below la + lb are the kept characters.
int CommonSubsequenceLength(const char16_t* a, const char16_t* b) {
  if (a == nullptr || b == nullptr) return -1;
  const std::u16string_view sa(a);
  const std::u16string_view sb(b);
  if (sa.empty()) return 0;
  // row[i] holds the steps between the first i units of a and the first j units of b. The initial
  // row is for an empty b, where all i units are deleted.
  std::vector<std::size_t> row(sa.size() + 1);
  for (std::size_t i = 0; i <= sa.size(); ++i) row[i] = i;
  for (std::size_t j = 1; j <= sb.size(); ++j) {
    // Saves the previous row's value at i - 1, which the single-row update is about to overwrite.
    std::size_t upper_left = row[0];
    row[0] = j;
    for (std::size_t i = 1; i <= sa.size(); ++i) {
      const std::size_t upper = row[i];
      std::size_t best = std::min(row[i - 1], upper);
      if (sa[i - 1] == sb[j - 1]) best = std::min(best, upper_left);
      row[i] = best + 1;
      upper_left = upper;
    }
  }
  // A kept unit counts once in the steps but twice in the summed lengths. For "abc" and "ac" the
  // steps are keep, delete, keep, so 3 + 2 - 3 = 2.
  return static_cast<int>(sa.size() + sb.size() - row[sa.size()]);
}

}  // namespace kve
