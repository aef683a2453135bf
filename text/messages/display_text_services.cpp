/*
 * Connects two service interfaces to the message text code by translating their arguments and
 * results. One adapter serves window printing: it lists dictionary words and runs the horizontal
 * or vertical layout on a copy of the job. The other measures text and draws it into bitmaps. Both
 * are stateless objects of this file; the dictionary and the ruby margin they use belong to the
 * message code.
 */
#include "text/messages/display_text_services.h"

#include <algorithm>
#include <array>
#include <string>

#include "display/objects/window/window_text_services.h"
#include "graphics/bodies/message_text_renderer.h"
#include "text/layout/message_text_layout.h"
#include "text/layout/text_measure.h"
#include "text/messages/message_settings.h"
#include "text/messages/one_shot_text.h"
#include "text/messages/ruby_dictionary.h"

namespace kve::messages {
namespace {

class WindowPrinting : public WindowTextServices {
 public:
  std::int32_t GetRubyMargin() override { return messages::GetRubyMargin(); }

  std::string FindRubyWords(const char* text) override {
    // Finding a one-time word uses it up, so the listing is measured on a copy first.
    RubyDictionary probe = GetRubyDictionary();
    std::size_t needed = 0;
    // The empty destination makes this a sizing pass: it delivers the length through needed and
    // uses up words of the probe, not of the real dictionary.
    probe.FindWords({}, text, &needed);
    std::string words(needed, '\0');
    GetRubyDictionary().FindWords(words, text, nullptr);
    // Drops everything from the first NUL on, so the string has the length of the listing and not
    // of the buffer.
    words.resize(words.find('\0'));
    return words;
  }

  // Copies the job into the layout's own structure, runs one of the two layouts and copies the
  // results back whatever the return value is.
  std::uint32_t LayoutText(WindowPrintJob* job, bool vertical) override {
    layout::MessageTextJob message;
    message.target = job->target;
    message.text_rect = job->text_rect;
    message.text = job->text;
    message.show_ruby = job->show_ruby;
    message.dictionary_text = job->dictionary_text;
    message.font_id = job->font_id;
    message.glyph_fit = job->glyph_fit;
    message.line_rules = job->line_rules;
    message.alignment = job->alignment;
    message.line_gap_percent = job->line_gap_percent;
    message.text_colour = job->text_colour;
    message.ruby_colour = job->ruby_colour;
    message.shadow = {job->shadow.mode, static_cast<std::uint32_t>(job->shadow.x_percent),
                      static_cast<std::uint32_t>(job->shadow.y_percent), job->shadow.colour,
                      job->shadow.density};
    message.cursor_x = job->cursor_x;
    message.cursor_y = job->cursor_y;
    message.rectangles = job->rectangles;
    const std::uint32_t result = vertical ? layout::LayoutMessageTextVertical(&message)
                                          : layout::LayoutMessageText(&message);
    // The cursor is input and output: with the end position stored back, a following print with
    // the same job continues where this text stopped.
    job->cursor_x = message.cursor_x;
    job->cursor_y = message.cursor_y;
    job->record_count = message.record_count;
    job->line_count = message.line_count;
    job->largest_size = message.largest_size;
    return result;
  }
};

class BitmapTextRenderer : public MessageTextRenderer {
 public:
  // The option is the glyph-fit switch.
  void MeasureTextWidth(std::uint32_t widths[3], const char16_t* text, const FontRecord& font,
                        std::uint32_t option) override {
    std::array<std::uint32_t, 3> measured;
    // The text converts to a string view here, so it must be non-null and NUL-terminated.
    layout::MeasureTextWidth(&measured, text, font, option != 0);
    for (std::size_t i = 0; i < measured.size(); ++i) widths[i] = measured[i];
  }

  void DrawTextIntoBitmap(const ImageDescriptor& target, std::int32_t* line_count, const char* text,
                          std::uint32_t font_id, const StyledTextLayout& layout) override {
    // Negative percentages become 0 before the cast; -5 would otherwise turn into 4294967291.
    const TextShadowStyle shadow{layout.shadow.mode,
                                 static_cast<std::uint32_t>(std::max(layout.shadow.x_percent, 0)),
                                 static_cast<std::uint32_t>(std::max(layout.shadow.y_percent, 0)),
                                 layout.shadow.colour, layout.shadow.density};
    std::uint32_t lines = 0;
    messages::DrawTextIntoBitmap(target, &lines, layout.x, layout.y, text, layout.show_ruby != 0,
                                 layout.dictionary, font_id, layout.glyph_fit != 0,
                                 layout.line_rules != 0,
                                 static_cast<std::uint32_t>(std::max(layout.line_gap_percent, 0)),
                                 layout.text_colour, layout.ruby_colour, shadow);
    // A caller that does not need the line count may pass null.
    if (line_count != nullptr) *line_count = static_cast<std::int32_t>(lines);
  }
};

// The setters receive the addresses of these objects, so they have static storage and outlive the
// installation.
WindowPrinting window_printing;
BitmapTextRenderer bitmap_text_renderer;

}  // namespace

void InstallDisplayTextServices() {
  SetWindowTextServices(&window_printing);
  SetMessageTextRenderer(&bitmap_text_renderer);
}

}  // namespace kve::messages
