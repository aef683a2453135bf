// The Japanese line-breaking rules as character lists: characters that may not begin a line
// (the plain list, and the longer list of the extended layout), the closing characters kept with
// the character before them (the trailing run), opening brackets that may not end a line, the
// marks that set the indentation, and the characters of Latin words, which wrap whole. The
// vertical layout uses the same lists through the Shift-JIS forms of its codes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kve::layout {

// The lists a character belongs to, one flag each.
enum LineRule : std::uint8_t {
  kPlainLineStartRule = 1,     // the plain line-start list
  kExtendedLineStartRule = 2,  // the extended layout's line-start list
  kTrailingRunRule = 4,        // the trailing-run list
  kLineEndRule = 8,            // opening brackets
  kIndentMarkRule = 16,
  kLatinWordRule = 32,  // see IsLatinWordChar
};
// The lists as one table, since the layout asks several of them for every character: a block of
// 256 codes for each high byte that some list uses, one block for the high bytes 1 to 15 (all
// Latin word characters) and block 0 (empty) for all other high bytes.
struct LineRuleTable {
  std::array<std::uint8_t, 256> block_of{};
  std::array<std::array<std::uint8_t, 256>, 9> blocks{};
};
extern const LineRuleTable kLineRuleTable;

// The lists that hold a UTF-16 code (none past U+FFFF).
inline std::uint8_t LineRulesOf(std::uint32_t code) {
  if (code > 0xFFFF) return 0;
  return kLineRuleTable.blocks[kLineRuleTable.block_of[code >> 8]][code & 0xFF];
}

// Membership in the plain line-start list (UTF-16 code).
inline bool IsLineStartForbidden(std::uint32_t code) {
  return (LineRulesOf(code) & kPlainLineStartRule) != 0;
}
// A Shift-JIS code (one byte, or lead x 256 + trail) tested against the plain list; false when
// it has no UTF-16 form.
bool IsLineStartForbiddenSjis(std::uint32_t code);
// Membership in the extended layout's line-start list.
inline bool IsLineStartForbiddenEx(std::uint32_t code) {
  return (LineRulesOf(code) & kExtendedLineStartRule) != 0;
}
// Membership in the trailing-run list.
inline bool IsTrailingRunChar(std::uint32_t code) {
  return (LineRulesOf(code) & kTrailingRunRule) != 0;
}
// Opening brackets, which must be followed on the same line by the next character.
inline bool IsLineEndForbidden(std::uint32_t code) {
  return (LineRulesOf(code) & kLineEndRule) != 0;
}
inline bool IsIndentMark(std::uint32_t code) { return (LineRulesOf(code) & kIndentMarkRule) != 0; }
// A character of a Latin word: U+0021..U+007E but "<", U+00A1..U+00AC and U+00AE..U+0FFF.
// The soft hyphen U+00AD ends a word and belongs to it.
inline bool IsLatinWordChar(std::uint32_t code) {
  return (LineRulesOf(code) & kLatinWordRule) != 0;
}

// Copies the characters at the start of the text that belong to the trailing-run list into out
// (when given) and returns their count.
std::size_t CopyTrailingRun(std::u16string* out, std::u16string_view text);
// Copies the Latin word at the start of the text (a final soft hyphen included) into out (when
// given) and returns its length in UTF-16 units.
std::size_t CopyLatinWord(std::u16string* out, std::u16string_view text);

}  // namespace kve::layout
