// The engine's view of its two code pages over the platform conversions: code page 932 text
// may hold the engine's user-defined characters (lead byte 0xFF, codes 0xFF01-0xFFFF), which
// map to U+F001-U+F0FF and back. The text routines convert through these helpers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/text/text_encoding.h"
#include "platform/system/text.h"

namespace kve {

enum class Conversion {
  kStrict,      // any invalid part fails the whole conversion
  kSubstitute,  // never fails; see platform/system/text.h for the substitutes
};

// 0 gives code page 932, 1 gives 65001, any other value the engine text mode's code page.
platform::CodePage CodePageForEncoding(EncodingCode encoding);
// 65001 when DetectUtf8 finds UTF-8 or pure ASCII, else 932.
platform::CodePage DetectedCodePage(const char* text);

// Multibyte -> UTF-16. With kSubstitute the result is always set.
std::optional<std::u16string> DecodeText(platform::CodePage page, std::string_view bytes,
                                         Conversion conversion);
// UTF-16 -> multibyte. With kSubstitute the result is always set.
std::optional<std::string> EncodeText(platform::CodePage page, std::u16string_view text,
                                      Conversion conversion);

// The text in the target code page with substitutes: a plain copy when it is pure ASCII or
// already in that code page.
std::string ReencodeWithSubstitutes(const char* text, platform::CodePage target);

}  // namespace kve
