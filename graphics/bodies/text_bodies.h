// The bodies of the bitmap instructions that measure texts and draw them into numbered bitmaps
// with the fonts of the graphics manager. A font is chosen by font number (an entry of the font
// table, which gives the face), size in pixels, width rate in percent and boldness. Results are
// status codes: 0, or 0x80000000 | n. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/engine/result_code.h"
#include "graphics/bodies/message_text_renderer.h"

namespace kve {

inline constexpr ResultCode kTextFontFailed = 0x80000000;
inline constexpr ResultCode kTextSizeRefused = 0x80000001;
inline constexpr ResultCode kTextWidthRateRefused = 0x80000002;
inline constexpr ResultCode kTextFontRefused = 0x80000003;
inline constexpr ResultCode kTextBitmapMissing = 0x80000004;

// Finds or makes the font: 0 with its id; 0x80000001 size refused; 0x80000002 width rate
// refused; 0x80000003 no face for the font number, or the font cannot be made for it;
// 0x80000000 the font object itself cannot be made.
ResultCode SelectTextFont(std::uint32_t* font_id, std::int32_t font_number, std::int32_t size,
                          std::int32_t width_rate, std::uint32_t bold);
// For each UTF-16 unit of the text, the glyph's three horizontal metrics (space before the ink,
// the ink, space after it), each rounded to a whole pixel, as three u32 entries of the metrics
// array (null for none; capacity counts u32 entries, and units past it are not measured). *count
// (when count is not null) receives the number of units measured: 0 without an array. 0 or a
// SelectTextFont code.
ResultCode MeasureTextGlyphs(std::uint32_t* metrics, std::size_t capacity, std::uint32_t* count,
                             const char* text, std::int32_t font_number, std::int32_t size,
                             std::int32_t width_rate, std::uint32_t bold);
// The text's width as a message line measures it with the option, without the last character's
// trailing gap (0 until the message display is installed). 0 or a SelectTextFont code.
ResultCode MeasureTextExtent(std::uint32_t* width, const char* text, std::int32_t font_number,
                             std::int32_t size, std::int32_t width_rate, std::uint32_t bold,
                             std::uint32_t option);
// Draws a tagged text into the bitmap with the message display's rules (nothing until the
// message display is installed): 0; 0x80000004 bitmap missing; a SelectTextFont code.
ResultCode DrawStyledTextToBitmap(std::uint32_t bitmap, std::int32_t* line_count, const char* text,
                                  std::int32_t font_number, std::int32_t size,
                                  std::int32_t width_rate, std::uint32_t bold,
                                  const StyledTextLayout& layout);
// Draws the text on one line from (x, y) (DCGraphicMngr::DrawTextLine, compose op 0) and writes
// the widest line's width: 0; 0x80000004 bitmap missing; a SelectTextFont code.
ResultCode DrawTextToBitmap(std::uint32_t bitmap, std::int32_t x, std::int32_t y, const char* text,
                            std::int32_t font_number, std::int32_t size, std::int32_t width_rate,
                            std::uint32_t bold, bool proportional, std::uint32_t colour,
                            std::int32_t* width);
// Draws the text wrapped at the bitmap's width with the line spacing in percent
// (DCGraphicMngr::DrawText) and writes the number of lines: 0; 0x80000004; a SelectTextFont code.
ResultCode DrawWrappedTextToBitmap(std::uint32_t bitmap, std::int32_t x, std::int32_t y,
                                   const char* text, std::int32_t font_number, std::int32_t size,
                                   std::int32_t width_rate, std::uint32_t bold, bool proportional,
                                   std::uint32_t colour, std::int32_t line_spacing,
                                   std::int32_t* line_count);

}  // namespace kve
