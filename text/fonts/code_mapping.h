// What a character code draws, for both kinds of font: Unicode characters as themselves
// (32..0xD7FF, 0xF900..0x10FFFF), the heart codes 0x1E and 0x1F as U+2661 and U+2665, and the
// engine's private codes 0xEF40 (two U+2014 in a row), 0xEF41 (U+266A), 0xEF42 (U+FF5E), 0xEF43
// (U+2606) and, for the coverage fonts only, 0xEF44 (U+2015). Every other code draws nothing.
#pragma once

#include <cstdint>
#include <string>

namespace kve::fonts {

enum class GlyphFontKind { kCoverage, kMonochrome };

// The characters to draw; empty when the code draws nothing.
std::u32string MapGlyphCode(std::uint32_t code, GlyphFontKind kind);

}  // namespace kve::fonts
