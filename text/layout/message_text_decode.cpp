/*
 * Turns engine text into UTF-16 for the layout and maps UTF-16 back to UTF-8 with offsets.
 * DecodeMessageText picks the conversion by the detected encoding; only Shift-JIS text goes
 * through the escape scanner, which converts the ordinary bytes between escapes in runs.
 * TakeLeadingCodes works on the converted text, so it has to run after decoding.
 */
#include "text/layout/message_text_decode.h"

#include <array>

#include "foundation/text/engine_code_page.h"
#include "foundation/text/text_encoding.h"
#include "text/layout/utf16_text.h"

namespace kve::layout {
namespace {

void AppendCode(std::u16string* out, std::uint32_t code) {
  if (code > 0x10FFFF) {
    out->push_back(platform::kDecodeSubstitute);
  } else if (code > 0xFFFF) {
    // A code past U+FFFF becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper ten
    // bits give 0xD83D and lower ten 0xDE00.
    out->push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
  } else {
    out->push_back(static_cast<char16_t>(code));
  }
}

void AppendShiftJis(std::u16string* out, std::string_view run) {
  // Two escapes in a row leave an empty run between them.
  if (run.empty()) return;
  *out += DecodeText(platform::CodePage::kShiftJis, run, Conversion::kSubstitute).value_or(u"");
}

// Shift-JIS text with the engine's escapes.
std::u16string DecodeEscapedShiftJis(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  // Bytes from run_start up to p are ordinary text not yet converted. Every escape must flush them
  // before adding its own unit, or the characters would come out of order.
  std::size_t run_start = 0;
  std::size_t p = 0;
  while (p < text.size()) {
    const auto lead = static_cast<unsigned char>(text[p]);
    const auto next = p + 1 < text.size() ? static_cast<unsigned char>(text[p + 1]) : 0;
    std::size_t escape = 0;  // the escape's length; 0 for ordinary text
    // Tested before the UTF-8 form, whose condition also accepts 0x80. The bytes F8 80 30 42 give
    // U+3042.
    if (lead == 0xF8 && next == 0x80 && p + 3 < text.size()) {
      AppendShiftJis(&out, text.substr(run_start, p - run_start));
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[p + 2]) << 8 |
                                          static_cast<unsigned char>(text[p + 3])));
      escape = 4;
    } else if (lead == 0xF8 && next >= 0x80) {
      std::size_t length = 0;
      // A sequence that is malformed, longer than four bytes or cut off by the end of the text is
      // no escape; its 0xF8 then stays in the ordinary run.
      if (CheckUtf8Sequence(length, text.data() + p + 1) == kEncodingUtf8 &&
          p + 1 + length <= text.size() && length <= 4) {
        std::uint32_t code = 0;
        DecodeUtf8Char(code, text.data() + p + 1);
        AppendShiftJis(&out, text.substr(run_start, p - run_start));
        AppendCode(&out, code);
        escape = 1 + length;
      }
    } else if ((lead == 0xEF || lead == 0xFF) && next != 0) {
      AppendShiftJis(&out, text.substr(run_start, p - run_start));
      // EF 41 gives 0xEF41, and FF 41 gives 0xF041.
      out.push_back(static_cast<char16_t>((lead == 0xEF ? 0xEF00 : 0xF000) | next));
      escape = 2;
    }
    if (escape != 0) {
      p += escape;
      run_start = p;
    } else {
      // A two-byte character is stepped over whole, since its second byte may be 0xEF or 0xF8 and
      // would otherwise be read as the start of an escape.
      p += IsShiftJisLeadByte(text.data() + p) && next != 0 ? 2 : 1;
    }
  }
  // The text after the last escape has not been flushed by the loop.
  AppendShiftJis(&out, text.substr(run_start));
  return out;
}

}  // namespace

std::uint32_t CharCodeToCodePoint(std::uint32_t code, bool wide, EncodingCode encoding) {
  if (encoding != kEncodingShiftJis) return code;
  if (wide) {
    const char16_t unit = CharCodeToUtf16(code);
    return unit != 0 ? unit : platform::kDecodeSubstitute;
  }
  if (code < 0x80) return code;
  const char raw = static_cast<char>(code);
  // A single byte from 0x80 up may be half-width katakana: 0xB1 gives U+FF71.
  const std::optional<std::u16string> decoded =
      DecodeText(platform::CodePage::kShiftJis, std::string_view(&raw, 1), Conversion::kSubstitute);
  return decoded && decoded->size() == 1 ? (*decoded)[0] : platform::kDecodeSubstitute;
}

std::u16string DecodeMessageText(const char* text) {
  if (text == nullptr) return {};
  const std::string_view bytes(text);
  switch (DetectUtf8(text)) {
    case kEncodingShiftJis:
      return DecodeEscapedShiftJis(bytes);
    case kEncodingUtf8:
      return DecodeText(platform::CodePage::kUtf8, bytes, Conversion::kSubstitute).value_or(u"");
    default:
      return std::u16string(bytes.begin(), bytes.end());
  }
}

LeadingCodes TakeLeadingCodes(std::u16string* text, bool half_width_marks) {
  LeadingCodes codes;
  std::size_t taken = 0;
  // Each known code continues this loop, while the default case leaves the switch and reaches the
  // break below it. A line feed (10) therefore stops the scan and stays in the text. When several
  // codes choose an indent mark the last one wins: 4 then 8 leaves U+300E.
  for (; taken < text->size() && (*text)[taken] < 16; ++taken) {
    switch ((*text)[taken]) {
      case 2:
        codes.underline = true;
        continue;
      case 3:
        codes.no_indent = true;
        continue;
      case 4:
        codes.indent_mark = u'\u300C';
        continue;
      case 5:
        codes.indent_mark = half_width_marks ? u' ' : u'\u3000';
        continue;
      case 6:
        codes.indent_mark = half_width_marks ? u'(' : u'\uFF08';
        continue;
      case 7:
        codes.indent_mark = half_width_marks ? u'"' : u'\u201C';
        continue;
      case 8:
        codes.indent_mark = u'\u300E';
        continue;
      case 11:
        codes.no_word_wrap = true;
        continue;
      case 14:
        codes.indent_mark = u'\u2018';
        continue;
      default:
        break;
    }
    break;
  }
  text->erase(0, taken);
  return codes;
}

Utf8Mirror MirrorAsUtf8(std::u16string_view text) {
  Utf8Mirror mirror;
  // Three bytes per unit is enough: a single unit needs at most three, and a surrogate pair needs
  // four for its two units.
  mirror.bytes.reserve(text.size() * 3);
  mirror.offsets.resize(text.size() + 1);
  std::array<char, 6> buffer;
  for (std::size_t p = 0; p < text.size();) {
    std::uint32_t code = CodeAt(text, p);
    const std::size_t units = UnitsAt(text, p);
    // Surrogate values have no valid UTF-8 form; U+FFFD takes three bytes.
    if (code >= 0xD800 && code < 0xE000) code = platform::kDecodeSubstitute;
    // Both units of a pair get the offset of the same first byte. For "a" and U+3042 the offsets
    // are 0, 1 and the end entry 4.
    for (std::size_t i = 0; i < units; ++i) {
      mirror.offsets[p + i] = static_cast<std::uint32_t>(mirror.bytes.size());
    }
    // The encoder fills the buffer and returns the length before append reads the bytes.
    mirror.bytes.append(buffer.data(), EncodeUtf8Char(buffer, code));
    p += units;
  }
  mirror.offsets[text.size()] = static_cast<std::uint32_t>(mirror.bytes.size());
  return mirror;
}

std::string Utf16ToUtf8(std::u16string_view text) { return MirrorAsUtf8(text).bytes; }

}  // namespace kve::layout
