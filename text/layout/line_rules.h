// The Japanese line-breaking rules as character lists: characters that may not begin a line
// (the plain list, and the longer list of the extended layout), the closing characters kept with
// the character before them (the trailing run), opening brackets that may not end a line, the
// marks that set the indentation, and the characters of Latin words, which wrap whole. The
// vertical layout uses the same lists through the Shift-JIS forms of its codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kve::layout {

// Membership in the plain line-start list (UTF-16 code).
bool IsLineStartForbidden(std::uint32_t code);
// A Shift-JIS code (one byte, or lead x 256 + trail) tested against the plain list; false when
// it has no UTF-16 form.
bool IsLineStartForbiddenSjis(std::uint32_t code);
// Membership in the extended layout's line-start list.
bool IsLineStartForbiddenEx(std::uint32_t code);
// Membership in the trailing-run list.
bool IsTrailingRunChar(std::uint32_t code);
// Opening brackets, which must be followed on the same line by the next character.
bool IsLineEndForbidden(std::uint32_t code);
bool IsIndentMark(std::uint32_t code);
// A character of a Latin word: U+0021..U+007E but "<", U+00A1..U+00AC and U+00AE..U+0FFF.
// The soft hyphen U+00AD ends a word and belongs to it.
bool IsLatinWordChar(std::uint32_t code);

// Copies the characters at the start of the text that belong to the trailing-run list into out
// (when given) and returns their count.
std::size_t CopyTrailingRun(std::u16string* out, std::u16string_view text);
// Copies the Latin word at the start of the text (a final soft hyphen included) into out (when
// given) and returns its length in UTF-16 units.
std::size_t CopyLatinWord(std::u16string* out, std::u16string_view text);

}  // namespace kve::layout
