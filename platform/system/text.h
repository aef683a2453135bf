// Conversion between the two multibyte code pages that engine text uses (932 Shift-JIS and
// 65001 UTF-8) and UTF-16. UTF-16 text is always char16_t.
//
// Code page 932 follows the Windows table: besides the two-byte codes (including the NEC and IBM
// extension rows and the user-defined area 0xF040-0xF9FC -> U+E000-U+E757), the single bytes
// that some tables leave out map as Windows maps them: 0x80 <-> U+0080, 0xA0 <-> U+F8F0,
// 0xFD <-> U+F8F1, 0xFE <-> U+F8F2 and 0xFF <-> U+F8F3.
//
// UTF-8 is RFC 3629 UTF-8; in addition a surrogate pair written as two three-byte sequences
// decodes to that pair, because the engine's own character stepping joins such pairs. A lone
// surrogate, an overlong form or a value above U+10FFFF is invalid.
//
// Strict routines fail on any byte or unit the code page does not define. Lossy routines never
// fail: they put kDecodeSubstitute in place of each undecodable stretch, and kEncodeSubstitute932
// (code page 932) or the UTF-8 form of U+FFFD (code page 65001) in place of each character that
// the target cannot hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kve::platform {

enum class CodePage : std::uint32_t { kShiftJis = 932, kUtf8 = 65001 };

inline constexpr char16_t kDecodeSubstitute = u'\uFFFD';
inline constexpr char kEncodeSubstitute932 = '?';

// Multibyte -> UTF-16, strict: nullopt when any part of the input is invalid.
std::optional<std::u16string> ToUtf16Strict(CodePage page, std::string_view bytes);
// Multibyte -> UTF-16 with substitutes.
std::u16string ToUtf16Lossy(CodePage page, std::string_view bytes);
// UTF-16 -> multibyte, strict: nullopt when any character has no form in the code page.
std::optional<std::string> FromUtf16Strict(CodePage page, std::u16string_view text);
// UTF-16 -> multibyte with substitutes.
std::string FromUtf16Lossy(CodePage page, std::u16string_view text);

// Exact sizes of the strict conversions (UTF-16 units; bytes) without building the result;
// nullopt exactly when the strict conversion fails.
std::optional<std::size_t> MeasureUtf16(CodePage page, std::string_view bytes);
std::optional<std::size_t> MeasureMultiByte(CodePage page, std::u16string_view text);

// The code points of UTF-8 text (invalid bytes are skipped), and back.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);

}  // namespace kve::platform
