// The engine's clipboard text: read in UTF-16 units, written from the engine's multibyte text.
// Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kve {

// The clipboard's text in UTF-16 units (0 when it holds none). With out (else only measured),
// as much of it as fits in capacity units, closed by a 0 within the capacity.
std::uint32_t GetClipboardText(char16_t* out, std::size_t capacity);
// 1 when the text was placed on the clipboard, else 0.
std::uint32_t SetClipboardText(const char* text);

}  // namespace kve
