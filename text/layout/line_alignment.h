// The final alignment of a laid-out message, by the window's swinging style: mode 0 leaves the
// lines as they are, mode 1 centres each line in the text rectangle, mode 2 sets it against the
// right edge (leaving room for the wait mark). A line is the character records with one y;
// readings move with the line of their base, events stay where they are.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"
#include "text/layout/glyph_records.h"
#include "text/messages/message_settings.h"

namespace kve::layout {

// With R the rectangle's right edge, a line's right end E (the largest x + image width - 1 of
// its characters), the shadow's x offset S (its x percent of the font size, when the style has
// a shadow) and the ruby margin M: mode 1 moves a line by (R - (line rules and E < R ? font
// size : 0) - E + S - M) / 2, mode 2 by R - E - the first wait-mark frame's height + S. When the
// cursor stands right of the left edge it moves by the last line's offset. Nothing happens for
// another mode or an unknown font id.
void AlignLines(GlyphRecordList* records, std::int32_t* cursor_x, const PixelRect& text_rect,
                std::uint32_t font_id, bool line_rules, const messages::TextShadowStyle& style,
                std::uint32_t mode);

}  // namespace kve::layout
