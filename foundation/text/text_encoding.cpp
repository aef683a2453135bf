/*
 * Classifies NUL-terminated byte strings as ASCII, UTF-8 or Shift-JIS and converts between their
 * bytes, character codes and UTF-16 units. The probe judges a string by its byte patterns, while
 * the stepping routines decode one character and return the length by which a caller moves on.
 * UTF-8 decoding does not validate, so bytes that the probe would reject still yield a code.
 * Nothing here keeps state; only stepping with an unspecified encoding consults the engine text
 * mode.
 */
#include "foundation/text/text_encoding.h"

#include <bit>

#include "foundation/text/text_mode.h"
#include "platform/system/text.h"

namespace kve {
namespace {

// The cast matters where plain char is signed: 0x81 would otherwise arrive as a negative value and
// fail the range tests below.
unsigned Byte(const char* p, std::size_t i = 0) { return static_cast<unsigned char>(p[i]); }

bool IsFollowingByte(unsigned b) { return (b & 0xC0) == 0x80; }

// The 8-bit type limits the count to the byte itself: 0xE3 (1110 0011) gives 3, the length of its
// sequence.
int LeadingOnes(unsigned b) { return std::countl_one(static_cast<std::uint8_t>(b)); }

bool IsHighSurrogate(std::uint32_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowSurrogate(std::uint32_t c) { return c >= 0xDC00 && c < 0xE000; }

}  // namespace

EncodingCode DetectUtf8(const char* text) { return ProbeUtf8(text, false); }

EncodingCode ProbeUtf8(const char* text, bool control_code_mode) {
  if (text == nullptr || *text == 0) return kEncodingSingleByte;
  const char* p = text;
  int sequences = 0;
  while (*p != 0) {
    const unsigned b = Byte(p);
    if (b < 0x80) {
      // The parameter is skipped only when it exists, since stepping over a terminator would carry
      // the walk out of the string.
      p += (control_code_mode && b == 3 && p[1] != 0) ? 2 : 1;
      continue;
    }
    // 0x80-0xBF cannot start a sequence, and 0xC0 and 0xC1 could only start overlong forms of
    // codes below 0x80.
    if (b < 0xC2) return kEncodingShiftJis;
    const int length = LeadingOnes(b);
    // A terminator is not a following byte, so this never looks past it.
    for (int k = 1; k < length; ++k) {
      if (!IsFollowingByte(Byte(p, k))) return kEncodingShiftJis;
    }
    p += length;
    // Bytes behind the sixth sequence are not looked at, so an invalid one there does not change
    // the result.
    if (++sequences == 6) return kEncodingUtf8;
  }
  return sequences > 0 ? kEncodingUtf8 : kEncodingSingleByte;
}

EncodingCode CheckUtf8Sequence(std::size_t& length, const char* p) {
  length = 1;
  const unsigned b = Byte(p);
  if (b < 0x80) return kEncodingSingleByte;
  if (b < 0xC2) return kEncodingShiftJis;
  const int n = LeadingOnes(b);
  for (int k = 1; k < n; ++k) {
    if (!IsFollowingByte(Byte(p, k))) return kEncodingShiftJis;
  }
  length = static_cast<std::size_t>(n);
  return kEncodingUtf8;
}

std::size_t DecodeUtf8Char(std::uint32_t& code, const char* p) {
  const unsigned lead = Byte(p);
  if (lead < 0xC0) {
    code = lead;
    return 1;
  }
  const int n = LeadingOnes(lead);
  // The mask drops the length marker. For E3 81 82, n is 3 and the mask 0x0F, leaving 3; the loop
  // then makes 0xC1 and finally 0x3042.
  std::uint32_t value = lead & (0x7Fu >> n);
  int k = 1;
  // Stopping at a NUL makes k the number of bytes really present, so a caller that adds it lands
  // on the terminator of a cut sequence.
  for (; k < n && p[k] != 0; ++k) value = (value << 6) | (Byte(p, k) & 0x3F);
  code = value;
  return static_cast<std::size_t>(k);
}

std::size_t EncodeUtf8Char(std::span<char> dest, std::uint32_t code) {
  // Six bytes carry 31 bits, one in the lead and six in each of the others, so bit 31 has no
  // place.
  if (code >= 0x80000000) return 0;
  std::size_t length;
  if (code < 0x80) {
    length = 1;
  } else if (code < 0x800) {
    length = 2;
  } else if (code < 0x10000) {
    length = 3;
  } else if (code < 0x200000) {
    length = 4;
  } else if (code < 0x4000000) {
    length = 5;
  } else {
    length = 6;
  }
  if (dest.size() < length) return 0;
  if (length == 1) {
    dest[0] = static_cast<char>(code);
    return 1;
  }
  // Filling from the back takes the lowest six bits each time and leaves the lead byte's share in
  // `code`. For 0x3042 this writes 0x82, then 0x81, and leaves 3.
  for (std::size_t k = length - 1; k > 0; --k) {
    dest[k] = static_cast<char>(0x80 | (code & 0x3F));
    code >>= 6;
  }
  // For length 3 the shift gives 0x1FE0, cut to the marker 0xE0; with the remaining 3 the lead
  // byte is 0xE3.
  const unsigned marker = (0xFF00u >> length) & 0xFF;
  dest[0] = static_cast<char>(marker | code);
  return length;
}

bool IsShiftJisLeadByte(const char* p) {
  const unsigned b = Byte(p);
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) || b == 0xFF;
}

std::size_t NextCharCode(std::uint32_t* code, bool* full_width, const char* p,
                         EncodingCode encoding) {
  if (encoding == kEncodingUnspecified) encoding = IsUtf8Mode() ? kEncodingUtf8 : kEncodingShiftJis;
  std::uint32_t c = 0;
  bool wide = false;
  std::size_t length = 0;
  switch (encoding) {
    case kEncodingShiftJis:
      if (IsShiftJisLeadByte(p) && p[1] != 0) {
        c = (Byte(p) << 8) | Byte(p, 1);
        wide = true;
        length = 2;
      } else {
        c = Byte(p);
        length = 1;
      }
      break;
    case kEncodingUtf8: {
      length = DecodeUtf8Char(c, p);
      // D83D followed by DE00 joins to 0x1F600. A high surrogate without a low one behind it keeps
      // its own code and length, and the next character is decoded on the next call.
      if (IsHighSurrogate(c) && p[length] != 0) {
        std::uint32_t low = 0;
        const std::size_t low_length = DecodeUtf8Char(low, p + length);
        if (IsLowSurrogate(low)) {
          c = (c - 0xD800) * 1024 + (low - 0xDC00) + 0x10000;
          length += low_length;
        }
      }
      wide = IsFullWidthCharCode(c);
      break;
    }
    case kEncodingSingleByte:
      c = Byte(p);
      length = 1;
      break;
    // Length 0 means that a loop stepping by it would stand still, so callers must rule out other
    // encoding codes first.
    default:
      break;
  }
  if (code != nullptr) *code = c;
  if (full_width != nullptr) *full_width = wide;
  return length;
}

std::size_t NextWideCharCode(std::uint32_t* code, bool* full_width, const char16_t* p) {
  std::uint32_t c = p[0];
  std::size_t length = 1;
  // Reading p[1] is within the text because a high surrogate is not the terminator.
  if (IsHighSurrogate(c) && IsLowSurrogate(p[1])) {
    c = (c - 0xD800) * 1024 + (p[1] - 0xDC00) + 0x10000;
    length = 2;
  }
  if (code != nullptr) *code = c;
  if (full_width != nullptr) *full_width = IsFullWidthCharCode(c);
  return length;
}

// Expects code points: the one-byte Shift-JIS katakana 0xB1 would count as wide here, which is why
// NextCharCode takes the Shift-JIS flag from the lead byte.
bool IsFullWidthCharCode(std::uint32_t code) {
  if ((code & 0x80000000) != 0) return true;
  return !(code < 128 || (code >= 0xFF61 && code <= 0xFF9F));
}

bool IsUserDefinedCharCode(std::uint32_t code) {
  if ((code & 0x80000000) != 0) {
    const std::uint32_t unit = code & 0x7FFFFFFF;
    return unit >= 0xF001 && unit <= 0xF7FF;
  }
  return code >= 0xFF01 && code <= 0xFFFF;
}

char16_t CharCodeToUtf16(std::uint32_t code) {
  // Must precede the range check, since a flagged code such as 0x8000F041 lies above 0xFFFF and
  // would give 0 there. Both it and 0xFF41 give 0xF041.
  if (IsUserDefinedCharCode(code)) return static_cast<char16_t>(0xF000 | (code & 0xFF));
  if (code >= 0xEF40 && code <= 0xEFFF) return static_cast<char16_t>(code);
  if (code > 0xFFFF) return 0;
  // 0x82A0 becomes the bytes 82 A0 and converts to U+3042. The one-byte code 0x41 becomes 00 41,
  // which is two characters, so the size check below turns it into 0.
  const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  const auto units =
      platform::ToUtf16Strict(platform::CodePage::kShiftJis, std::string_view(bytes, 2));
  return units && units->size() == 1 ? (*units)[0] : 0;
}

}  // namespace kve
