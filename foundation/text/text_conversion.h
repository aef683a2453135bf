// Conversions of engine text between its encodings and UTF-16 (char16_t).
//
// Each routine comes in two forms. The allocating form returns the result, or nullopt when the
// conversion yields nothing (invalid input for the code page, or an empty result). The
// destination form writes the result and its terminator into `dest` and returns true; it
// returns false and leaves `dest` untouched when the conversion yields nothing or when the
// result and its terminator do not fit. Null input text yields nothing.
//
// These conversions are strict: one character that the source code page does not define, or
// that the target code page cannot hold, makes the whole conversion yield nothing. The engine's
// own characters in code page 932 (user-defined 0xFF01-0xFFFF <-> U+F001-U+F0FF, and the single
// bytes 0x80, 0xA0, 0xFD, 0xFE, 0xFF of the Windows table) are valid text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "foundation/text/text_encoding.h"

namespace kve {

// Multibyte -> UTF-16: read as UTF-8 when DetectUtf8 is nonzero, else as code page 932.
std::optional<std::u16string> ToWideString(const char* text);
bool ToWideString(std::span<char16_t> dest, const char* text);

// UTF-16 -> multibyte: encoding 0 gives code page 932, 1 gives UTF-8, any other value the
// engine text mode's code page.
std::optional<std::string> ToMultiByteString(const char16_t* text, EncodingCode encoding);
bool ToMultiByteString(std::span<char> dest, const char16_t* text, EncodingCode encoding);

// The text re-encoded (through UTF-16) into the code page that `encoding` selects as for
// ToMultiByteString, when its detected encoding differs and it is not pure ASCII; otherwise a
// plain copy (an empty text copies as an empty string).
std::optional<std::string> ConvertToCodePage(const char* text, EncodingCode encoding);
bool ConvertToCodePage(std::span<char> dest, const char* text, EncodingCode encoding);

// Code page 932 -> UTF-8.
std::optional<std::string> ShiftJisToUtf8(const char* text);
bool ShiftJisToUtf8(std::span<char> dest, const char* text);

// Text whose stretches may be in either encoding (message-box texts assembled from several
// sources) -> UTF-16. Each stretch converts with substitutes, so the result is always whole;
// null text gives an empty string.
std::u16string MixedToWideString(const char* text);

// Number of characters, stepping by the detected encoding; -1 for null text. The destination
// form also writes each code truncated to 16 bits and a closing 0, and returns -1 without
// writing when the codes and the 0 do not fit.
int ToCharCodeArray(const char* text);
int ToCharCodeArray(std::span<std::uint16_t> dest, const char* text);

}  // namespace kve
