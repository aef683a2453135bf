// What a window needs of the message display to print: the reading margin that counts as the
// start of a line, the dictionary words a text contains, and the two text layouts that lay a
// tagged text out from the cursor and draw it into the text layer. The display objects cannot
// reach the message display, so the message display installs these services at start-up. Until
// it does, the margin is 0, a text holds no dictionary words and every layout fails (0) and
// draws nothing. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "graphics/bodies/message_text_renderer.h"
#include "graphics/image_descriptor.h"

namespace kve {

// One text printed into a window's text layer.
struct WindowPrintJob {
  // In.
  ImageDescriptor target;      // the text layer
  PixelRect text_rect;         // in target pixels
  const char* text = nullptr;  // engine text with tags
  bool show_ruby = false;
  const char* dictionary_text = nullptr;  // lines "word\reading" of this text, or null
  std::uint32_t font_id = 0;
  bool glyph_fit = false;
  bool line_rules = false;
  std::uint32_t alignment = 0;  // the window's swinging style
  std::uint32_t line_gap_percent = 0;
  std::uint32_t text_colour = 0;
  std::uint32_t ruby_colour = 0;
  TextShadowStyle shadow;
  // In and out: where the text starts and where it ended.
  std::int32_t cursor_x = 0;
  std::int32_t cursor_y = 0;
  // Out: the areas drawn (as many as fit) and how many, the number of lines, the largest
  // character size of the last line.
  std::span<PixelRect> rectangles;
  std::uint32_t record_count = 0;
  std::uint32_t line_count = 0;
  std::uint32_t largest_size = 0;
};

class WindowTextServices {
 public:
  virtual ~WindowTextServices() = default;
  // The reading margin in pixels.
  virtual std::int32_t GetRubyMargin() = 0;
  // The dictionary's words found in the text, as lines "word\reading\n".
  virtual std::string FindRubyWords(const char* text) = 0;
  // Non-zero when laid out and drawn; 0 when the layout failed (for example without a font).
  virtual std::uint32_t LayoutText(WindowPrintJob* job, bool vertical) = 0;
};

// Null removes the services; they must outlive their installation.
void SetWindowTextServices(WindowTextServices* services);
// The three services, with the answers above while none are installed.
std::int32_t GetWindowRubyMargin();
std::string FindWindowRubyWords(const char* text);
std::uint32_t LayoutWindowText(WindowPrintJob* job, bool vertical);

}  // namespace kve
