// Text drawn with a monochrome (1-bit) font into numbered bitmaps: every character is a square
// cell of the font's pixel size, full-width characters take the whole cell and half-width ones
// its left half, and a few control bytes change the line height, turn wrapping on and break
// lines. The body keeps the one monochrome font of its last call (face, size and boldness) in a
// process-wide cache until a call asks for another or the engine shuts down. Main thread only.
#pragma once

#include <cstdint>

#include "foundation/engine/result_code.h"
#include "graphics/glyphs/font_interface.h"
#include "graphics/image_descriptor.h"

namespace kve {

inline constexpr ResultCode kMonoFontFailed = 0x80000000;
inline constexpr ResultCode kMonoSizeRefused = 0x80000001;
inline constexpr ResultCode kMonoFontUnknown = 0x80000003;
inline constexpr ResultCode kMonoBitmapMissing = 0x80000004;

// Draws the text into the bitmap from (x, y) with the monochrome font of the font number's face,
// the size and boldness (the cached one when all three match, else a new one that replaces it),
// each character followed by the spacing, and writes the summed advance. 0; 0x80000004 bitmap
// missing; 0x80000003 no face for the font number; 0x80000001 size outside 8 to 200; 0x80000000
// the font cannot be made. A font that cannot be made leaves the cache as it was.
ResultCode DrawMonoTextToBitmap(std::uint32_t bitmap, std::int32_t x, std::int32_t y,
                                const char* text, std::int32_t font_number, std::int32_t size,
                                std::uint32_t bold, std::int32_t spacing, std::uint32_t colour,
                                std::int32_t* advance);

// Draws the text (Shift-JIS or UTF-8, decided once for the whole text with control bytes 3 taking
// a parameter byte) character by character: each glyph cell is composed (op 0) at the pen, which
// then moves right by the advance (the font size, or half of it for a half-width character) plus
// the spacing. Control bytes: 3 n makes n percent of the size the line height (100 at first; a 3
// right before the end ends the text), 4 wraps lines from now on at the destination's width
// (before a glyph that would pass it), 10 breaks the line (back to x, down by the line height);
// the others are skipped. The first glyph wholly outside the destination ends the drawing.
// *advance receives the sum of the advances and spacings of the drawn characters.
void DrawMonoText(const ImageDescriptor& destination, std::int32_t x, std::int32_t y,
                  const char* text, MonoGlyphFont& font, std::int32_t spacing, std::uint32_t colour,
                  std::int32_t* advance);

// Writes the character's glyph into the image's top-left size x size pixels (cut to the image):
// a set bit as the colour (format 0 its 5-5-5 value, format 1 the colour, format 2 the colour
// opaque), a clear bit as zero. Images of other formats are left.
void RenderMonoGlyph(const ImageDescriptor& image, MonoGlyphFont& font, std::uint32_t code,
                     std::uint32_t colour);

// Frees the cached monochrome font; the engine's shutdown runs it.
void FreeMonoFontCache();

}  // namespace kve
