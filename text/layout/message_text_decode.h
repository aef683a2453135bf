// A message text as the horizontal layout reads it: the engine text converted to UTF-16 and its
// leading control codes taken off.
//
// UTF-8 text (as DetectUtf8 finds it) converts as it is. Shift-JIS text may carry the engine's
// escapes, read before conversion: 0xF8 0x80 hi lo is the UTF-16 unit (hi << 8) | lo; 0xF8 and
// one UTF-8 character is that character; 0xEF xx is the engine symbol 0xEFxx; 0xFF xx is the
// image character 0xF000 | xx. Bytes that are not text become U+FFFD.
//
// The leading codes (values below 16 at the start of the converted text) set up the layout: 2
// underlines every character, 3 turns the automatic indentation off, 4 to 8 and 14 indent as if
// the text began with a bracket or space, 11 keeps Latin words from wrapping whole. Any other
// value below 16 ends them and stays in the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text/text_encoding.h"

namespace kve::layout {

// The code point of a character that NextCharCode read in the encoding: Shift-JIS codes are
// converted (the engine's own codes to their UTF-16 values, a code without one to U+FFFD), other
// codes are already code points.
std::uint32_t CharCodeToCodePoint(std::uint32_t code, bool wide, EncodingCode encoding);

// The message text in UTF-16 after the escapes; an empty text for null.
std::u16string DecodeMessageText(const char* text);

struct LeadingCodes {
  bool underline = false;
  bool no_indent = false;
  bool no_word_wrap = false;
  char16_t indent_mark = 0;  // the mark a code chose, 0 for none
};

// Reads and removes the leading codes. With half-width marks, codes 5, 6 and 7 stand for a
// space, "(" and a quotation mark instead of their full-width forms.
LeadingCodes TakeLeadingCodes(std::u16string* text, bool half_width_marks);

// The UTF-8 form of a UTF-16 text, and for every code unit of the text the offset of its
// character's bytes (one more entry for the end). Unpaired surrogates take three bytes each.
struct Utf8Mirror {
  std::string bytes;
  std::basic_string<std::uint32_t> offsets;
};
Utf8Mirror MirrorAsUtf8(std::u16string_view text);

// The UTF-8 form of a UTF-16 text (unpaired surrogates as U+FFFD).
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace kve::layout
