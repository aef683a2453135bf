// The process-wide settings that shape every message: timing, scrolling and page clearing, the
// wait-mark placement, the auto mode and minimum time, input, the message shadow, links,
// readings (ruby), the typesetting values and the function switches of the extended layout.
// Scripts set them through the display instructions; message procedures and layouts read them
// when they run, so a change affects what is laid out or started afterwards. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kve::messages {

// How a text's characters are shadowed: mode 0 none, 1 drop shadow, 2 outline; the offsets in
// percent of the font size; the shadow colour 0x00RRGGBB; the density 0..256.
struct TextShadowStyle {
  std::uint32_t mode = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t colour = 0;
  std::uint32_t density = 0;
};

struct LinkFontSettings {
  std::string face;  // empty: the current face
  std::int32_t size = 0;
  std::int32_t width_rate = 0;
  std::uint32_t bold = 0;
  std::uint32_t italic = 0;
};

struct RubyFontSettings {
  std::string face;             // empty: the base face
  std::int32_t size = 0;        // fixed size; 0: by the ruby size rate
  std::int32_t width_rate = 0;  // 0: the base font's
  std::int32_t x_offset = 0;
  std::int32_t y_offset = 0;
  std::uint32_t text_colour = 0xFFFFFFFF;    // 0xFFFFFFFF: the message's ruby colour
  std::uint32_t shadow_colour = 0xFFFFFFFF;  // 0xFFFFFFFF: the message's shadow colour
};

// The function switches, by their script numbers.
enum MessageSwitch : std::uint32_t {
  kSwitchHangToEdge = 0,                 // line-start characters may hang to the right edge (1)
  kSwitchElapsedReveal = 0x80000000,     // reveal by elapsed time (0)
  kSwitchTextSpeed = 0x80000001,         // 16.16 factor of the reveal clock (0x10000)
  kSwitchRubyReserve = 0x80000002,       // reserve less the ruby y offset, plus the outline (0)
  kSwitchWarnSpaces = 0x80000003,        // warn about unusual spaces (0)
  kSwitchDropLeadingSpace = 0x80000004,  // drop a space that begins a line after a break (0)
  kSwitchHalfWidthMarks = 0x80000005,    // half-width marks for leading codes 5, 6, 7 (0)
  kSwitchKeepLayer = 0x80000006,         // keep-layer reveal (0)
  kSwitchHangAllowance = 0x80000007,     // hang allowance in characters (1)
  kSwitchShadowPosition = 0x80000008,    // record positions include the shadow offset (0)
  kSwitchSizeAwareLines = 0x80000009,    // line heights by size and stored results (0)
  kSwitchScaleImageChars = 0x8000000A,   // image characters scaled to the character box (0)
};
inline constexpr std::size_t kMessageSwitchCount = 12;

struct MessageSettings {
  std::uint32_t char_wait = 50;  // ms per character of the plain procedure
  std::int32_t scroll_steps = 6;
  std::int32_t scroll_step_time = 30;
  std::int32_t clear_steps = 16;
  std::int32_t clear_step_time = 60;
  std::uint32_t auto_mode = 0;
  std::uint32_t auto_time = 0;
  std::uint32_t wait_mark_interval = 150;
  std::uint32_t wait_mark_mode = 0;
  std::int32_t wait_mark_x = 0;
  std::int32_t wait_mark_y = 0;
  std::uint32_t minimum_time_on = 0;
  std::uint32_t minimum_time = 0;
  TextShadowStyle shadow{0, 17, 17, 0, 192};
  std::uint32_t end_on_input = 0;
  std::uint32_t no_redraw = 0;
  std::uint32_t input_mode = 0;
  std::uint32_t input_value = 0;
  std::uint32_t link_colour = 0xFFFFFFFF;  // 0xFFFFFFFF keeps the text colour
  LinkFontSettings link_font;
  RubyFontSettings ruby_font;
  std::uint32_t char_interval = 25;   // ms between the start times of two characters
  std::uint32_t fade_time = 150;      // ms a character takes to appear
  std::int32_t letter_spacing = 0;    // pixels
  std::uint32_t ruby_size_rate = 40;  // percent of the base size
  std::int32_t ruby_margin = 0;       // pixels
  std::uint32_t auto_indent = 0;
  std::array<std::int32_t, kMessageSwitchCount> switches = {1, 0, 0x10000, 0, 0, 0,
                                                            0, 0, 1,       0, 0, 0};
  // Where the last one-shot bitmap text ended, and the text colour at the end of the last layout.
  std::int32_t last_text_x = 0;
  std::int32_t last_text_y = 0;
  std::uint32_t last_layout_colour = 0;
};

// The settings in effect.
MessageSettings& GetMessageSettings();
// Every setting back to its default (the engine starts with them).
void ResetMessageSettings();

void SetMessageCharWait(std::uint32_t ms);
// Stored only for steps above 0: 1 stored, 0 refused.
std::uint32_t SetMessageScrollSpeed(std::int32_t steps, std::int32_t ms);
std::uint32_t SetMessageClearFade(std::int32_t steps, std::int32_t ms);
void SetMessageAutoMode(std::uint32_t on, std::uint32_t ms);
void SetMessageMinimumTime(std::uint32_t on, std::uint32_t ms);
void SetMessageWaitMarkInterval(std::uint32_t ms);
// Placement modes: 0 and 2 at the cursor, following the character size; 1 at (x, y) of the text
// layer; 3 and 4 at the cursor on the line's bottom; 2 and 4 never force a new line. Modes 0..4
// store x and y with the mode: 0. A larger mode stores mode 0 and keeps x and y: 0x80000008.
std::uint32_t SetMessageWaitMarkPos(std::uint32_t mode, std::int32_t x, std::int32_t y);

void EnableMessageShadow(std::uint32_t mode);
// x and y at most 100 and a density at most 256: stored, the shadow colour becomes black, 1.
// Otherwise 0 and nothing changes.
std::uint32_t SetMessageShadowOffset(std::uint32_t x, std::uint32_t y, std::uint32_t density);
void GetMessageShadow(TextShadowStyle* style);
// Mode 0: an all-zero style, 1. Modes 1 and 2 with x and y at most 100 and a density at most 256:
// the style filled, 1. Anything else: 0, the style unchanged.
std::uint32_t SetTextShadowStyle(TextShadowStyle* style, std::uint32_t mode, std::uint32_t x,
                                 std::uint32_t y, std::uint32_t colour, std::uint32_t density);

// Mode 0 (default priority), 1 (priority (value << 16) | 0xFFFF; a value from 0x10000 gives
// 0x80000005) or 2 (the window's priority): 0. Another mode: 0x80000004. Procedures created
// afterwards take it.
std::uint32_t SetMessageInputMode(std::uint32_t mode, std::uint32_t value);
// The input priority of a message procedure of a window with that priority.
std::uint32_t GetMessageInputPriority(std::uint32_t window_priority);
void SetMessageEndOnInput(std::uint32_t flag);
void SetMessageNoRedraw(std::uint32_t flag);

void SetLinkTextColor(std::uint32_t colour);
// Size 0 or 4..200 (else 0x80000005), width rate 0 or 25..200 (else 0x80000006), a face of at
// most 95 bytes (else 0x80000004; null for none): stored, 0.
std::uint32_t SetLinkFont(const char* face, std::int32_t size, std::int32_t width_rate,
                          std::uint32_t bold, std::uint32_t italic);
// A face of 256 bytes or more: 0x80000003. Otherwise stored (null clears the face), 0.
std::uint32_t SetRubyFont(const char* face, std::int32_t size, std::int32_t width_rate,
                          std::int32_t x_offset, std::int32_t y_offset, std::uint32_t text_colour,
                          std::uint32_t shadow_colour);
// A ruby size rate outside 25..100: 0x80000001; a negative margin: 0x80000002 (nothing stored).
// A fade time of 0 is stored as 1. 0 on success.
std::uint32_t SetMessageTypesetting(std::uint32_t char_interval, std::uint32_t fade_time,
                                    std::int32_t letter_spacing, std::uint32_t ruby_size_rate,
                                    std::int32_t ruby_margin, std::uint32_t auto_indent);
// The ruby size for a base font size: the fixed size when set (at least 4), else the base size
// times the ruby size rate / 100, at least 4.
std::int32_t GetRubySize(std::int32_t font_size);
std::int32_t GetRubyMargin();

// 0 stored. 0x80000001 with a negative value: 0x80000008. 0x80000005 keeps only 0 or 1 (another
// value is ignored, still 0). An unknown number: 0x80000007.
std::uint32_t SetMessageFunction(std::uint32_t number, std::int32_t value);
// The switch's value; 0 for an unknown number.
std::int32_t GetMessageFunction(std::uint32_t number);

// 256: the last text position of the one-shot bitmap text (x, y); 257: the text colour at the
// end of the last layout (in out[0]). 0, or 0x80000007 for another number.
std::uint32_t GetMessageParam(std::array<std::uint32_t, 2>* out, std::uint32_t number);

}  // namespace kve::messages
