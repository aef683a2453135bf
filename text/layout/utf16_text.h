// Stepping through the UTF-16 text of a layout: one character is one code unit, or two for a
// surrogate pair; an unpaired surrogate is a character of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kve::layout {

// The code point of the character at the position (which must lie inside the text).
inline std::uint32_t CodeAt(std::u16string_view text, std::size_t position) {
  const std::uint32_t unit = text[position];
  if (unit >= 0xD800 && unit < 0xDC00 && position + 1 < text.size()) {
    const std::uint32_t low = text[position + 1];
    if (low >= 0xDC00 && low < 0xE000) return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }
  return unit;
}

// The code units of the character at the position: 2 for a surrogate pair, else 1.
inline std::size_t UnitsAt(std::u16string_view text, std::size_t position) {
  return CodeAt(text, position) > 0xFFFF ? 2 : 1;
}

}  // namespace kve::layout
