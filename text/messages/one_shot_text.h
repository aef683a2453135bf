// One-shot message text: a text laid out with the whole message rule set (tags, readings, line
// rules, shadows, alignment) and drawn at once, as windows print text and as the bitmap
// instructions draw styled text (through the renderer of text/messages/display_text_services.h).
// InstallOneShotText puts the layouts where the windows print with them
// (text/layout/message_text_layout.h).
#pragma once

#include <cstdint>
#include <span>

#include "graphics/image_descriptor.h"
#include "text/layout/glyph_records.h"
#include "text/layout/message_text_layout.h"
#include "text/messages/message_settings.h"

namespace kve::messages {

// Composes every record's image at its place (operation 0) and writes the rectangles drawn, as
// many as fit; the number of records drawn.
std::uint32_t ComposeLayout(const ImageDescriptor& target, std::span<PixelRect> rectangles,
                            const layout::GlyphRecordList& records);

// Lays the job's text out horizontally (or in columns) with a dictionary of its own built from
// the job's dictionary text, places the readings when asked, aligns by the job's mode and draws
// it into the target. record_count is the number of rectangles written. 0 for an unknown font.
std::uint32_t DrawMessageText(layout::MessageTextJob* job);
std::uint32_t DrawMessageTextVertical(layout::MessageTextJob* job);

// The bitmap text: the text laid out from (x, y) over the whole target without alignment. The
// given position is stored as the last text position and replaced by where the text ended
// (GetMessageParam 256). 0 for an unknown font.
std::uint32_t DrawTextIntoBitmap(const ImageDescriptor& target, std::uint32_t* line_count,
                                 std::int32_t x, std::int32_t y, const char* text, bool show_ruby,
                                 const char* dictionary_text, std::uint32_t font_id, bool glyph_fit,
                                 bool line_rules, std::uint32_t line_gap_percent,
                                 std::uint32_t text_colour, std::uint32_t ruby_colour,
                                 const TextShadowStyle& shadow);

// Installs the two layouts (once, at start-up).
void InstallOneShotText();

}  // namespace kve::messages
