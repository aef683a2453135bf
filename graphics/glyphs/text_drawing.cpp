/*
 * Renders multibyte text glyph by glyph and builds memory hex dumps on top of it. DrawText widens
 * the text, draws each character into a scratch image and composes that onto the destination at a
 * moving pen, which also decides line breaks and measurements. DrawTextLine is the same pass
 * without wrapping. The hex dump formats 16 bytes at a time, draws them through DrawTextLine onto
 * one strip used for all rows, and copies the strip to the destination after each row.
 */
#include "graphics/glyphs/text_drawing.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "foundation/text/text_conversion.h"
#include "foundation/text/text_encoding.h"
#include "graphics/compose.h"
#include "graphics/glyphs/glyph_drawing.h"
#include "graphics/graphic_mngr.h"
#include "interpreter/services/instruction_services.h"
#include "interpreter/services/service_hooks.h"

namespace kve {
namespace {

constexpr std::uint32_t kSizeRefused = 0x80000001;

}  // namespace

std::uint32_t DCGraphicMngr::DrawText(const ImageDescriptor& destination, std::int32_t* out,
                                      std::int32_t x, std::int32_t y, const char* text,
                                      std::uint32_t font_id, std::uint32_t colour, std::uint32_t op,
                                      bool proportional, bool wrap, std::int32_t line_spacing) {
  FontRecord record;
  if (GetFontInfo(&record, font_id) == 0 || record.font == nullptr) return 0;
  const std::int32_t size = record.size;
  ScratchImage scratch;
  if (AllocScreenImage(&scratch.image, static_cast<std::uint32_t>(2 * size),
                       static_cast<std::uint32_t>(size), true) == 0) {
    return 0;
  }
  const std::int32_t full_advance = record.width_rate * size / 100;
  // One full advance stays free at the right for a character that may not begin a line. With width
  // 640 and a full advance of 24 the limit is 616: a glyph at 592 ends exactly there and stays,
  // while the next one, at 616, wraps or takes the spare cell.
  const std::int32_t right_limit = static_cast<std::int32_t>(destination.width) - full_advance;
  const std::int32_t line_step = size + ScalePercent(size, line_spacing);
  const std::u16string wide = text != nullptr ? ToWideString(text).value_or(u"") : u"";

  std::int32_t lines = 1;
  std::int32_t pen_x = x;
  std::int32_t pen_y = y;
  bool allowance_used = false;
  std::int32_t width = 0;
  std::int32_t widest = 0;
  std::int32_t value = 0;
  for (std::size_t i = 0; i < wide.size();) {
    std::uint32_t code = 0;
    i += NextWideCharCode(&code, nullptr, wide.c_str() + i);
    if (code == 10) {
      ++lines;
      pen_x = x;
      pen_y += line_step;
      allowance_used = false;
      if (!wrap) {
        widest = std::max(widest, width);
        width = 0;
      }
      continue;
    }
    // DrawGlyph writes no more than the glyph's cell, so without clearing, parts of a larger
    // previous glyph could remain.
    ClearRect(scratch.image, nullptr);
    GlyphRecord glyph;
    DrawGlyph(scratch.image, &glyph, code, record.font, colour);
    // Cropping narrows this copy of the descriptor; the scratch image keeps its full width for the
    // next glyph.
    ImageDescriptor glyph_image = scratch.image;
    std::int32_t margin = 0;
    std::int32_t advance = 0;
    if (proportional) {
      CropGlyphColumns(&glyph_image, glyph);
      margin = ProportionalSideMargin(glyph, size);
      advance = static_cast<std::int32_t>(glyph_image.width);
    } else {
      advance = IsFullWidthCharCode(code) ? full_advance : full_advance / 2;
    }
    if (wrap && pen_x + advance + 2 * margin > right_limit) {
      // One such character per line may overrun the limit. A second in a row wraps, even though it
      // then begins a line.
      if (!allowance_used && IsLineStartForbidden(code)) {
        allowance_used = true;
      } else {
        ++lines;
        pen_x = x;
        pen_y += line_step;
        allowance_used = false;
      }
    }
    // A nonzero result ends the whole text, later lines included. The call still returns 1, and
    // *out covers just the glyphs composed before, because the measures grow only after this step.
    if (ComposeAt(destination, pen_x + margin, pen_y, glyph_image, op, 0) != 0) break;
    pen_x += advance + 2 * margin;
    if (wrap) {
      value = lines;
    } else {
      width += advance + 2 * margin;
    }
  }
  *out = wrap ? value : std::max(widest, width);
  return 1;
}

std::uint32_t DCGraphicMngr::DrawTextLine(const ImageDescriptor& destination, std::int32_t* width,
                                          std::int32_t x, std::int32_t y, const char* text,
                                          std::uint32_t font_id, std::uint32_t colour,
                                          std::uint32_t op, bool proportional) {
  return DrawText(destination, width, x, y, text, font_id, colour, op, proportional, false, 0);
}

std::uint32_t DrawHexDump(const ImageDescriptor& destination, std::int32_t x, std::int32_t y,
                          const std::uint8_t* data, std::size_t length, std::uint32_t font_id,
                          std::uint32_t colour) {
  DCGraphicMngr* manager = GetGraphicMngr();
  FontRecord record;
  if (manager == nullptr || manager->GetFontInfo(&record, font_id) == 0) return 0;
  const std::int32_t size = record.size;
  ScratchImage line;
  // With a four-digit offset a full row has 7 + 16 x 3 = 55 characters, the last a space, so 54
  // half-width cells hold the visible part. At size 24 and width rate 100 that is 648 pixels.
  if (AllocImage(&line.image, static_cast<std::uint32_t>(size * 54 / 2),
                 static_cast<std::uint32_t>(size), destination.format) == 0) {
    return 0;
  }
  const std::uint32_t background = destination.format == kPixel32 ? 0xA0000000 : 0;
  for (std::size_t offset = 0; offset < length; offset += 16) {
    if (destination.format <= kPixel32) FillImageRect(line.image, nullptr, background);
    std::string bytes;
    char number[16];
    for (std::size_t i = offset; i < std::min(length, offset + 16); ++i) {
      std::snprintf(number, sizeof number, "%.2X ", data[i]);
      bytes += number;
    }
    // The buffer is shared with the loop above, so the bytes must already be collected when the
    // offset overwrites it.
    std::snprintf(number, sizeof number, "%.4X : ", static_cast<unsigned>(offset));
    const std::string text = number + bytes;
    std::int32_t width = 0;
    manager->DrawTextLine(line.image, &width, 0, 0, text.c_str(), font_id, colour, kComposeDraw,
                          false);
    // Computed in 64 bits and narrowed at the call: y 10, offset 32 and size 24 give 10 + 2 x 24 =
    // 58.
    const auto line_y =
        static_cast<std::int64_t>(y) + static_cast<std::int64_t>(offset / 16) * size;
    ComposeAt(destination, x, static_cast<std::int32_t>(line_y), line.image, kComposeCopy, 0);
  }
  return 0;
}

std::uint32_t DrawHexDumpAtSize(const ImageDescriptor& destination, std::int32_t x, std::int32_t y,
                                const std::uint8_t* data, std::size_t length, std::int32_t size,
                                std::uint32_t colour) {
  DCGraphicMngr* manager = GetGraphicMngr();
  if (manager == nullptr) return 0;
  const std::optional<std::string> face = GetFontFaceName(0);
  std::uint32_t id = 0;
  const std::uint32_t result =
      manager->FindOrCreateFont(&id, face ? face->c_str() : nullptr, size, 100, 0);
  if (result == kFontBadSize) return kSizeRefused;
  if (result != 0) return 0;
  return DrawHexDump(destination, x, y, data, length, id, colour);
}

}  // namespace kve
