/*
 * Holds one process-wide settings record, which the setters fill and the message code reads
 * through getters or through the reference itself. Setters that check ranges test their values
 * before the first store, so a refused call leaves the record as it was; the wait-mark placement
 * is the exception and falls back to mode 0. The function switches share one table, reached
 * through SwitchIndex for both reading and writing.
 */
#include "text/messages/message_settings.h"

#include <algorithm>
#include <cstring>

namespace kve::messages {
namespace {

constexpr std::uint32_t kOk = 0;
constexpr std::uint32_t kUnknownNumber = 0x80000007;

MessageSettings settings;

// The place of a switch in the table, or -1 for an unknown number.
int SwitchIndex(std::uint32_t number) {
  if (number == kSwitchHangToEdge) return 0;
  // Number 0 has place 0 and the run from 0x80000000 follows it, so 0x80000005 lands at 5 + 1 = 6
  // and 0x8000000A at 11. The defaults listed in MessageSettings rely on this order.
  if (number >= kSwitchElapsedReveal && number <= kSwitchScaleImageChars) {
    return static_cast<int>(number - kSwitchElapsedReveal) + 1;
  }
  return -1;
}

// The values are unsigned, so a negative script number arrives as a huge one and fails the upper
// bound.
bool ShadowValuesValid(std::uint32_t x, std::uint32_t y, std::uint32_t density) {
  return x <= 100 && y <= 100 && density <= 256;
}

}  // namespace

// This is the live record, not a copy: a write through it takes effect at once and skips the
// setters' checks. DrawTextIntoBitmap stores the last text position this way.
MessageSettings& GetMessageSettings() { return settings; }

// The last text position and last layout colour go back to 0 too, as they live in the same record.
void ResetMessageSettings() { settings = MessageSettings{}; }

void SetMessageCharWait(std::uint32_t ms) { settings.char_wait = ms; }

std::uint32_t SetMessageScrollSpeed(std::int32_t steps, std::int32_t ms) {
  // Only the step count is checked; the time per step is stored as given.
  if (steps <= 0) return 0;
  settings.scroll_steps = steps;
  settings.scroll_step_time = ms;
  return 1;
}

std::uint32_t SetMessageClearFade(std::int32_t steps, std::int32_t ms) {
  if (steps <= 0) return 0;
  settings.clear_steps = steps;
  settings.clear_step_time = ms;
  return 1;
}

void SetMessageAutoMode(std::uint32_t on, std::uint32_t ms) {
  settings.auto_mode = on;
  settings.auto_time = ms;
}

void SetMessageMinimumTime(std::uint32_t on, std::uint32_t ms) {
  settings.minimum_time_on = on;
  settings.minimum_time = ms;
}

void SetMessageWaitMarkInterval(std::uint32_t ms) { settings.wait_mark_interval = ms; }

std::uint32_t SetMessageWaitMarkPos(std::uint32_t mode, std::int32_t x, std::int32_t y) {
  if (mode > 4) {
    settings.wait_mark_mode = 0;
    return 0x80000008;
  }
  settings.wait_mark_mode = mode;
  settings.wait_mark_x = x;
  settings.wait_mark_y = y;
  return kOk;
}

// Changes the mode alone, so offsets, density and colour survive switching the shadow off and on
// again.
void EnableMessageShadow(std::uint32_t mode) { settings.shadow.mode = mode; }

std::uint32_t SetMessageShadowOffset(std::uint32_t x, std::uint32_t y, std::uint32_t density) {
  if (!ShadowValuesValid(x, y, density)) return 0;
  settings.shadow.x = x;
  settings.shadow.y = y;
  settings.shadow.density = density;
  settings.shadow.colour = 0;
  return 1;
}

void GetMessageShadow(TextShadowStyle* style) { *style = settings.shadow; }

std::uint32_t SetTextShadowStyle(TextShadowStyle* style, std::uint32_t mode, std::uint32_t x,
                                 std::uint32_t y, std::uint32_t colour, std::uint32_t density) {
  // Mode 0 is answered before the range check, so the other values may be anything.
  if (mode == 0) {
    *style = TextShadowStyle{};
    return 1;
  }
  if ((mode != 1 && mode != 2) || !ShadowValuesValid(x, y, density)) return 0;
  *style = TextShadowStyle{mode, x, y, colour, density};
  return 1;
}

std::uint32_t SetMessageInputMode(std::uint32_t mode, std::uint32_t value) {
  if (mode > 2) return 0x80000004;
  // The value becomes the upper half of a 32-bit priority and must therefore fit in 16 bits.
  if (mode == 1 && value >= 0x10000) return 0x80000005;
  settings.input_mode = mode;
  settings.input_value = value;
  return kOk;
}

std::uint32_t GetMessageInputPriority(std::uint32_t window_priority) {
  switch (settings.input_mode) {
    case 1:
      // A value of 3 gives 0x0003FFFF.
      return settings.input_value << 16 | 0xFFFF;
    case 2:
      return window_priority;
    default:
      return 2;
  }
}

void SetMessageEndOnInput(std::uint32_t flag) { settings.end_on_input = flag; }

void SetMessageNoRedraw(std::uint32_t flag) { settings.no_redraw = flag; }

void SetLinkTextColor(std::uint32_t colour) { settings.link_colour = colour; }

std::uint32_t SetLinkFont(const char* face, std::int32_t size, std::int32_t width_rate,
                          std::uint32_t bold, std::uint32_t italic) {
  // The checks run in the order size, width rate, face, which decides the code returned when
  // several are wrong.
  if (size != 0 && (size < 4 || size > 200)) return 0x80000005;
  if (width_rate != 0 && (width_rate < 25 || width_rate > 200)) return 0x80000006;
  if (face != nullptr && std::strlen(face) > 95) return 0x80000004;
  // The face is copied into a string, so the caller's buffer need not outlive the call. Null must
  // be turned into an empty text first, since a std::string cannot be built from a null pointer.
  settings.link_font =
      LinkFontSettings{face != nullptr ? face : "", size, width_rate, bold, italic};
  return kOk;
}

std::uint32_t SetRubyFont(const char* face, std::int32_t size, std::int32_t width_rate,
                          std::int32_t x_offset, std::int32_t y_offset, std::uint32_t text_colour,
                          std::uint32_t shadow_colour) {
  // Only the face length is checked. The size is dealt with on reading: GetRubySize takes 0 or
  // less as not fixed and raises 1 to 3 to 4.
  if (face != nullptr && std::strlen(face) >= 256) return 0x80000003;
  settings.ruby_font = RubyFontSettings{face != nullptr ? face : "",
                                        size,
                                        width_rate,
                                        x_offset,
                                        y_offset,
                                        text_colour,
                                        shadow_colour};
  return kOk;
}

std::uint32_t SetMessageTypesetting(std::uint32_t char_interval, std::uint32_t fade_time,
                                    std::int32_t letter_spacing, std::uint32_t ruby_size_rate,
                                    std::int32_t ruby_margin, std::uint32_t auto_indent) {
  if (ruby_size_rate < 25 || ruby_size_rate > 100) return 0x80000001;
  if (ruby_margin < 0) return 0x80000002;
  settings.char_interval = char_interval;
  settings.fade_time = std::max<std::uint32_t>(fade_time, 1);
  settings.letter_spacing = letter_spacing;
  settings.ruby_size_rate = ruby_size_rate;
  settings.ruby_margin = ruby_margin;
  settings.auto_indent = auto_indent;
  return kOk;
}

std::int32_t GetRubySize(std::int32_t font_size) {
  if (settings.ruby_font.size > 0) return std::max(settings.ruby_font.size, 4);
  // With a rate of 40, a font size of 24 gives 960 / 100 = 9, and a size of 8 gives 3, raised to
  // 4. The product is formed in 64 bits so that a large font size cannot overflow it.
  const std::int64_t size =
      std::int64_t{font_size} * static_cast<std::int64_t>(settings.ruby_size_rate) / 100;
  return static_cast<std::int32_t>(std::max<std::int64_t>(size, 4));
}

std::int32_t GetRubyMargin() { return settings.ruby_margin; }

std::uint32_t SetMessageFunction(std::uint32_t number, std::int32_t value) {
  const int index = SwitchIndex(number);
  if (index < 0) return kUnknownNumber;
  if (number == kSwitchTextSpeed && value < 0) return 0x80000008;
  if (number == kSwitchHalfWidthMarks && value != 0 && value != 1) return kOk;
  settings.switches[static_cast<std::size_t>(index)] = value;
  return kOk;
}

std::int32_t GetMessageFunction(std::uint32_t number) {
  const int index = SwitchIndex(number);
  // An unknown number reads the same as a switch set to 0, so callers cannot tell the two apart.
  return index < 0 ? 0 : settings.switches[static_cast<std::size_t>(index)];
}

std::uint32_t GetMessageParam(std::array<std::uint32_t, 2>* out, std::uint32_t number) {
  if (number == 256) {
    (*out)[0] = static_cast<std::uint32_t>(settings.last_text_x);
    (*out)[1] = static_cast<std::uint32_t>(settings.last_text_y);
    return kOk;
  }
  // Only the first element is written here; the second keeps what the caller had in it.
  if (number == 257) {
    (*out)[0] = settings.last_layout_colour;
    return kOk;
  }
  return kUnknownNumber;
}

}  // namespace kve::messages
