// Glyphs of the text subsystem's fonts drawn as pixels: one glyph in the 16-, 24- or 32-bit
// formats, an outlined glyph as alpha coverage, and the helpers of proportional layout.
#pragma once

#include <cstdint>

#include "graphics/glyphs/font_interface.h"
#include "graphics/image_descriptor.h"

namespace kve {

// Fetches the glyph of a UTF-16 code into *glyph and writes its cell's top-left
// min(cell, destination) pixels with coverage v in the colour 0x00RRGGBB: format 2 as
// (v << 24) | colour, format 1 as (v x channel) >> 8 per channel with a fourth byte of 0, format 0
// as (v x channel) >> 11 per 5-bit field. Other formats are left untouched.
void DrawGlyph(const ImageDescriptor& destination, GlyphRecord* glyph, std::uint32_t code,
               GlyphFont* font, std::uint32_t colour);
// DrawGlyph for a multibyte character code (CharCodeToUtf16): 1, or 0, drawing nothing, when the
// code has no UTF-16 form.
std::uint32_t DrawCharGlyph(const ImageDescriptor& destination, GlyphRecord* glyph,
                            std::uint32_t code, GlyphFont* font, std::uint32_t colour);
// Writes (min(S, 255) << 24) | colour into every pixel of a format-2 destination, where S sums the
// glyph's coverage (its cell placed at (rx, ry)) around the pixel within an ellipse of radii rx
// and ry (both at least 1): through the outline disc kernel when rx = ry <= 5, else with the
// edge weight of a distance computed in double precision. Other formats and smaller radii draw
// nothing.
void DrawOutlinedGlyph(const ImageDescriptor& destination, std::uint32_t code, GlyphFont* font,
                       std::int32_t radius_x, std::int32_t radius_y, std::uint32_t colour);
// Narrows an image of a glyph's cell to its ink columns.
void CropGlyphColumns(ImageDescriptor* image, const GlyphRecord& glyph);
// The side margin of a glyph in proportional layout: 4, 4, 4, 3, 3, 3, 3, 2 for ink widths of
// 0 to 7 sixteenths of the size, 1 from eight on.
std::int32_t ProportionalSideMargin(const GlyphRecord& glyph, std::int32_t size);
// (a x b) / 100, truncated toward zero.
std::int32_t ScalePercent(std::int32_t a, std::int32_t b);

}  // namespace kve
