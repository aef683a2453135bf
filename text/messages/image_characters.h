// Image characters: pictures cut from bitmaps that stand in for glyphs. A message writes them as
// the engine's user-defined characters (Shift-JIS 0xFF01..0xFFFF, UTF-16 U+F001..U+F7FF); the
// layouts and the measuring draw and size them through DrawGlyphOrImage, which draws every other
// code as a glyph of the font. An image keeps the pixel format of its bitmap. Main thread only.
#pragma once

#include <cstdint>

#include "graphics/glyphs/font_interface.h"
#include "graphics/image_descriptor.h"

namespace kve::messages {

// A Shift-JIS code 0xFF01..0xFFFF counts as U+F000 + its low byte; other codes are UTF-16 values
// (bit 31 may be set). A code outside U+F001..U+F7FF: 0x80000006. Bitmap 0xFFFFFFFF removes the
// code's image: 0. A missing bitmap: 0x80000002; a width or height of 0 or less: 0x80000007.
// Otherwise the rectangle of the bitmap, in the bitmap's format, replaces the code's image: 0.
// The image keeps the asked size; its part outside the bitmap is clear.
std::uint32_t SetMessageImageChar(std::uint32_t code, std::uint32_t bitmap, std::int32_t x,
                                  std::int32_t y, std::int32_t width, std::int32_t height);
// Count above 255: 0x80000001. Count 0 removes every image: 0. A missing bitmap: 0x80000002; a
// width not divisible by count: 0x80000003. Otherwise column i of count equal columns (full
// height) becomes the image of 0xFF01 + i: 0.
std::uint32_t SetMessageImageChars(std::uint32_t count, std::uint32_t bitmap);
// Removes every image (start-up and shutdown).
void ClearMessageImageChars();

// The image of a UTF-16 code; null when it has none.
const ImageDescriptor* FindImageChar(std::uint32_t code);
// The image's size; 0 without one.
std::uint32_t GetImageCharWidth(std::uint32_t code);
std::uint32_t GetImageCharHeight(std::uint32_t code);

// The box of what DrawGlyphOrImage would draw, without drawing: for an image character its
// size (the scaled box when image characters are scaled) as a glyph whose ink fills it; else
// the font's glyph. True for an image character.
bool GetGlyphOrImageBox(GlyphRecord* box, std::uint32_t code, GlyphFont* font);
// Draws the code at the target's top-left: a code without an image as the font's glyph
// (DrawGlyph); an image as it is (an 8-bit image as coverage in the colour) or, when image
// characters are scaled, stretched to (size x width rate / 100) by size. *box receives the box as
// GetGlyphOrImageBox gives it. True for an image character.
bool DrawGlyphOrImage(const ImageDescriptor& target, GlyphRecord* box, std::uint32_t code,
                      GlyphFont* font, std::uint32_t colour);
// The outline twin for a 32-bit target: every pixel gets the colour and, as alpha, the sum of
// the coverage around it within radius_x and radius_y (at most 255), the character drawn at
// (radius_x, radius_y). Glyphs take the outline of DrawOutlinedGlyph; images a box of
// (2 radius_x + 1) by (2 radius_y + 1) pixels.
void DrawOutlinedGlyphOrImage(const ImageDescriptor& target, std::uint32_t code, GlyphFont* font,
                              std::int32_t radius_x, std::int32_t radius_y, std::uint32_t colour);

}  // namespace kve::messages
