// Engine text: NUL-terminated byte strings in Shift-JIS (code page 932) or UTF-8, decided per
// string. This header holds the encoding codes, the UTF-8 probe and the character stepping that
// every text routine builds on.
//
// A character code is the byte of a one-byte Shift-JIS character, lead x 256 + trail for a
// two-byte one, or the code point of a UTF-8 character. Codes 0xFF01-0xFFFF are the engine's
// user-defined characters (lead byte 0xFF). A code with bit 31 set carries a UTF-16 value in its
// low bits; U+F001-U+F7FF so flagged are user-defined characters too.
//
// None of these routines reads past the terminating NUL: a Shift-JIS lead byte right before it
// is a one-byte character, and a cut UTF-8 sequence ends at it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kve {

// Encoding code: an argument of many text routines and the result of the probe.
using EncodingCode = std::uint32_t;
inline constexpr EncodingCode kEncodingShiftJis = 0;
inline constexpr EncodingCode kEncodingUtf8 = 1;
// Pure ASCII text, or text treated byte by byte.
inline constexpr EncodingCode kEncodingSingleByte = 0x80000000;
// Not given: the routine probes the text or uses the engine text mode, as it says.
inline constexpr EncodingCode kEncodingUnspecified = 0xFFFFFFFF;

// kEncodingUtf8 when the text holds valid UTF-8 multibyte sequences (the first six decide),
// kEncodingSingleByte for pure ASCII or empty (or null) text, else kEncodingShiftJis.
EncodingCode DetectUtf8(const char* text);
// As DetectUtf8; in control-code mode the byte after a control code 3 is its parameter and is
// skipped whatever its value.
EncodingCode ProbeUtf8(const char* text, bool control_code_mode);

// kEncodingSingleByte for a byte below 0x80 (length 1); kEncodingShiftJis (0) for 0x80-0xC1 or
// a following byte that is not 10xxxxxx (length 1); kEncodingUtf8 with the sequence length (the
// number of leading one bits, 2-8) otherwise.
EncodingCode CheckUtf8Sequence(std::size_t& length, const char* p);
// Decodes one UTF-8 sequence without checking its following bytes; returns its byte length.
// A stray following byte (0x80-0xBF) is a one-byte character of its own value.
std::size_t DecodeUtf8Char(std::uint32_t& code, const char* p);
// Writes the UTF-8 form of the code (the six-byte form of RFC 2279 above U+10FFFF) and returns
// its length 1-6; returns 0 and writes nothing for codes from 0x80000000 or when `dest` is
// shorter than the form.
std::size_t EncodeUtf8Char(std::span<char> dest, std::uint32_t code);

// True for 0x81-0x9F, 0xE0-0xFC and 0xFF.
bool IsShiftJisLeadByte(const char* p);

// Decodes the character at p and returns its byte length. Encoding kEncodingUnspecified means
// the engine text mode. Shift-JIS: the flag marks a two-byte character. UTF-8: a surrogate pair
// written as two sequences is joined; the flag is IsFullWidthCharCode. Single-byte: the byte,
// flag false. Any other encoding code gives code 0 and length 0. The terminator is a one-byte
// character of code 0. Either out pointer may be null.
std::size_t NextCharCode(std::uint32_t* code, bool* full_width, const char* p,
                         EncodingCode encoding);
// One UTF-16 character: 2 units for a surrogate pair, else 1.
std::size_t NextWideCharCode(std::uint32_t* code, bool* full_width, const char16_t* p);

// Full width unless below 128 or half-width katakana U+FF61-U+FF9F; codes with bit 31 set are.
bool IsFullWidthCharCode(std::uint32_t code);
bool IsUserDefinedCharCode(std::uint32_t code);

// One UTF-16 unit for a character code, 0 when it has none: user-defined characters give
// U+F000 | low byte, 0xEF40-0xEFFF are already private-use values, any other code up to 0xFFFF
// is converted as exactly two bytes of code page 932 (so one-byte codes give 0). Codes above
// 0xFFFF that are not user-defined give 0.
char16_t CharCodeToUtf16(std::uint32_t code);

}  // namespace kve
