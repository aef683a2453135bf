// The prepared picture of one laid-out character: the glyph (or image character) drawn in its
// colour and boxed as the layout sets it, then composed with the text's shadow style into the
// 32-bit image that a glyph record keeps. Drop shadow (style 1): the glyph's coverage in the
// shadow colour, density-weighted, one shadow offset down and right, under the glyph. Outline
// (style 2): the box outline (text/layout/box_outline.h) in the shadow colour, density-weighted,
// with the glyph on top one offset in, and the bare glyph kept beside it.
#pragma once

#include <cstdint>

#include "graphics/glyphs/font_interface.h"
#include "graphics/image_descriptor.h"
#include "text/layout/character_box.h"
#include "text/layout/glyph_records.h"
#include "text/messages/message_settings.h"

namespace kve::layout {

// The shadow offsets in pixels at a font size: max(1, percent x size / 100) on each axis.
struct ShadowExtras {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
ShadowExtras GetShadowExtras(const messages::TextShadowStyle& style, std::int32_t size);

// One character drawn into a work image and boxed.
struct PreparedCharacter {
  kve::GlyphRecord glyph;  // the glyph, or the image character's box
  bool image_char = false;
  CharacterBox box;
  ImageDescriptor view;  // the drawn character in the work image; cropped to the ink when boxed so
};

// Draws the code in the colour into the work image (grown as needed, 32-bit) and boxes it. False
// when the work image cannot be made.
bool PrepareCharacter(PreparedCharacter* out, OwnedImage* work, std::uint32_t code, GlyphFont* font,
                      std::uint32_t colour, const BoxFont& box_font, bool glyph_fit);

// Fills the record's image (and, for the outline style, its plain image) from the bare 32-bit
// glyph by the shadow style at the font size. False when an image cannot be made.
bool ComposeRecordImage(GlyphRecord* record, const ImageDescriptor& glyph,
                        const messages::TextShadowStyle& style, std::int32_t size);

}  // namespace kve::layout
