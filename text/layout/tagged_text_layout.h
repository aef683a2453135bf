// The horizontal message layout: one message text (engine text with leading control codes,
// escapes and inline tags, text/layout/message_text_decode.h) becomes glyph records, each with
// its place in the window's text layer, its prepared image and its reveal time.
//
// The inline tags, "<" + body + ">", matched on the lower-cased body (the first entry whole,
// the others by their beginning; arguments are read from the text as written): </> shows the
// next "<"; <b> </b> <i> </i> bold and italic; <ruby base,reading> and <r reading>base</r> add
// one-time dictionary words; <cr> returns to the left edge; <c rrggbb> </c> the colour stack;
// <l> </l> links; <t n> sets the running start time to n character intervals; <ev n> an event
// record; <2x> </2x> a doubled width rate; <fs n> </fs> the size stack; <mxfs n> the line's
// largest size. A body that matches nothing is dropped; a body of more than 255 code units is
// not a tag and its "<" is shown.
//
// Lines break by the rules of text/layout/line_breaker.h and feed by text/layout/line_feed.h.
// With readings shown every glyph sits lower by the ruby size (the reserve for the readings
// that text/layout/ruby_layout.h places), and lines start right of the ruby margin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "graphics/image_descriptor.h"
#include "text/layout/glyph_records.h"
#include "text/messages/message_settings.h"
#include "text/messages/ruby_dictionary.h"

namespace kve::layout {

// What a message layout is asked to lay out, and how.
struct TextLayoutRequest {
  const char* text = nullptr;  // engine text
  bool show_ruby = false;
  messages::RubyDictionary* dictionary = nullptr;  // matched when readings are shown
  PixelRect rect;                                  // the text rectangle, edges inclusive
  std::int32_t line_pitch = 0;
  std::uint32_t font_id = 0;
  bool glyph_fit = false;
  bool line_rules = false;
  std::uint32_t text_colour = 0;
  messages::TextShadowStyle shadow;
};

struct TextLayoutOutcome {
  // The number of lines, or with size-aware line heights the id of the stored heights.
  std::uint32_t line_count = 0;
  std::uint32_t largest_size = 0;  // the largest font size of the last line; 0 for no text
};

// Lays the text out from the cursor and appends its records; the cursor ends where the text
// ends. 0, doing nothing, for an unknown font id; else 1.
std::uint32_t LayoutTaggedText(GlyphRecordList* records, const TextLayoutRequest& request,
                               std::int32_t* cursor_x, std::int32_t* cursor_y,
                               TextLayoutOutcome* outcome);

// Counts the non-empty link texts of a raw message text (between "<l>" or "<L>" and the next
// "</l>" or "</L>") and copies the first slots.size() of them into 128-byte slots, each cut to
// 95 bytes at a character boundary and NUL-terminated.
inline constexpr std::size_t kLinkSlotBytes = 128;
std::uint32_t ExtractLinkTexts(std::span<char> slots, const char* text);

}  // namespace kve::layout
