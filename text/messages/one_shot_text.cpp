/*
 * Lays out a whole text and paints it into an image in one call. A job passes through fixed stages
 * that share one record list: layout, readings, alignment, then composition, which must come last
 * because it uses the final positions. Horizontal and vertical text differ only in the stage
 * functions DrawJob picks. DrawTextIntoBitmap wraps a job for a bare bitmap and publishes the end
 * position in the message settings.
 */
#include "text/messages/one_shot_text.h"

#include <algorithm>

#include "graphics/compose.h"
#include "graphics/graphic_mngr.h"
#include "text/layout/line_alignment.h"
#include "text/layout/ruby_layout.h"
#include "text/layout/tagged_text_layout.h"
#include "text/messages/ruby_dictionary.h"
#include "text/vertical/column_alignment.h"
#include "text/vertical/vertical_readings.h"
#include "text/vertical/vertical_text_layout.h"

namespace kve::messages {
namespace {

std::uint32_t DrawJob(layout::MessageTextJob* job, bool vertical) {
  DCGraphicMngr* manager = GetGraphicMngr();
  FontRecord font;
  // The font is looked up first because the line pitch is derived from its size; without it
  // nothing is laid out or drawn.
  if (manager == nullptr || manager->GetFontInfo(&font, job->font_id) == 0) return 0;
  // The request only points to this local dictionary, so the pointer must not be kept beyond the
  // call. The process-wide dictionary is not consulted here.
  RubyDictionary dictionary;
  if (job->dictionary_text != nullptr) dictionary.AddWordsFromText(job->dictionary_text);

  layout::TextLayoutRequest request;
  request.text = job->text;
  request.show_ruby = job->show_ruby;
  request.dictionary = &dictionary;
  request.rect = job->text_rect;
  // The gap is a percentage of the font size added to it: size 24 with a gap of 50 gives 24 + 12 =
  // 36. The product is taken in 64 bits to avoid overflow.
  request.line_pitch =
      font.size + static_cast<std::int32_t>(std::int64_t{font.size} * job->line_gap_percent / 100);
  request.font_id = job->font_id;
  // Glyph fitting is passed on for horizontal text only.
  request.glyph_fit = !vertical && job->glyph_fit;
  request.line_rules = job->line_rules;
  request.text_colour = job->text_colour;
  request.shadow = job->shadow;
  layout::GlyphRecordList records;
  layout::TextLayoutOutcome outcome;
  if (vertical) {
    if (vertical::LayoutVerticalText(&records, request, &job->cursor_x, &job->cursor_y, &outcome) ==
        0) {
      return 0;
    }
    // Readings are placed before the alignment, which works on the same list, so records they add
    // are present when the columns are aligned.
    if (job->show_ruby) {
      vertical::LayoutVerticalReadings(&records, job->font_id, job->ruby_colour, job->shadow,
                                       &dictionary);
    }
    vertical::AlignColumns(&records, &job->cursor_y, job->text_rect, job->font_id, job->line_rules,
                           job->alignment);
  } else {
    if (layout::LayoutTaggedText(&records, request, &job->cursor_x, &job->cursor_y, &outcome) ==
        0) {
      return 0;
    }
    if (job->show_ruby) {
      layout::LayoutRuby(&records, job->font_id, job->ruby_colour, job->shadow, &dictionary);
    }
    // Lines are aligned along x and columns along y, hence the different cursor coordinate handed
    // over in each branch.
    layout::AlignLines(&records, &job->cursor_x, job->text_rect, job->font_id, job->line_rules,
                       job->shadow, job->alignment);
  }
  const std::uint32_t drawn = ComposeLayout(job->target, job->rectangles, records);
  // More records may be drawn than there are rectangles to fill; the smaller number keeps readers
  // of record_count inside the span.
  job->record_count =
      std::min<std::uint32_t>(drawn, static_cast<std::uint32_t>(job->rectangles.size()));
  job->line_count = outcome.line_count;
  job->largest_size = outcome.largest_size;
  return 1;
}

}  // namespace

std::uint32_t ComposeLayout(const ImageDescriptor& target, std::span<PixelRect> rectangles,
                            const layout::GlyphRecordList& records) {
  std::uint32_t count = 0;
  for (const layout::GlyphRecord& record : records) {
    // Records without an image are neither drawn nor counted, so the index of a rectangle can
    // differ from the index of its record.
    if (record.image.empty()) continue;
    const ImageDescriptor& image = record.image.descriptor();
    ComposeAt(target, record.x, record.y, image, kComposeDraw, 0);
    if (count < rectangles.size()) {
      // Right and bottom are inclusive: an image 20 wide at x 10 covers 10 to 29.
      rectangles[count] =
          PixelRect{record.x, record.y, record.x + static_cast<std::int32_t>(image.width) - 1,
                    record.y + static_cast<std::int32_t>(image.height) - 1};
    }
    // Counted even when the rectangles have run out, so the result is the full number drawn.
    ++count;
  }
  return count;
}

std::uint32_t DrawMessageText(layout::MessageTextJob* job) { return DrawJob(job, false); }

std::uint32_t DrawMessageTextVertical(layout::MessageTextJob* job) { return DrawJob(job, true); }

std::uint32_t DrawTextIntoBitmap(const ImageDescriptor& target, std::uint32_t* line_count,
                                 std::int32_t x, std::int32_t y, const char* text, bool show_ruby,
                                 const char* dictionary_text, std::uint32_t font_id, bool glyph_fit,
                                 bool line_rules, std::uint32_t line_gap_percent,
                                 std::uint32_t text_colour, std::uint32_t ruby_colour,
                                 const TextShadowStyle& shadow) {
  MessageSettings& settings = GetMessageSettings();
  // Stored before the layout so that a failed call still leaves the given position as the last
  // one.
  settings.last_text_x = x;
  settings.last_text_y = y;
  layout::MessageTextJob job;
  job.target = target;
  // The edges are inclusive, so a target 640 wide ends at 639.
  job.text_rect = PixelRect{0, 0, static_cast<std::int32_t>(target.width) - 1,
                            static_cast<std::int32_t>(target.height) - 1};
  job.text = text;
  job.show_ruby = show_ruby;
  job.dictionary_text = dictionary_text;
  job.font_id = font_id;
  job.glyph_fit = glyph_fit;
  job.line_rules = line_rules;
  job.line_gap_percent = line_gap_percent;
  job.text_colour = text_colour;
  job.ruby_colour = ruby_colour;
  job.shadow = shadow;
  job.cursor_x = x;
  job.cursor_y = y;
  const std::uint32_t result = DrawMessageText(&job);
  if (result != 0) {
    settings.last_text_x = job.cursor_x;
    settings.last_text_y = job.cursor_y;
  }
  // Written on failure too; DrawJob sets the count only at its end, so the caller then gets the
  // job's initial value.
  if (line_count != nullptr) *line_count = job.line_count;
  return result;
}

void InstallOneShotText() {
  layout::SetMessageTextLayouts(DrawMessageText, DrawMessageTextVertical);
}

}  // namespace kve::messages
