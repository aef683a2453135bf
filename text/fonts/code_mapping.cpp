/*
 * Looks special codes up in a switch and passes drawable characters through as themselves.
 */
#include "text/fonts/code_mapping.h"

namespace kve::fonts {

std::u32string MapGlyphCode(std::uint32_t code, GlyphFontKind kind) {
  switch (code) {
    case 0x1E:
      return U"\u2661";
    case 0x1F:
      return U"\u2665";
    case 0xEF40:
      return U"\u2014\u2014";
    case 0xEF41:
      return U"\u266A";
    case 0xEF42:
      return U"\uFF5E";
    case 0xEF43:
      return U"\u2606";
    case 0xEF44:
      return kind == GlyphFontKind::kCoverage ? U"\u2015" : U"";
    default:
      break;
  }
  // The gap between the ranges holds the surrogates and the private use area, so an unlisted code
  // such as 0xEF45 draws nothing.
  const bool drawn = (code >= 32 && code <= 0xD7FF) || (code >= 0xF900 && code <= 0x10FFFF);
  return drawn ? std::u32string(1, static_cast<char32_t>(code)) : U"";
}

}  // namespace kve::fonts
