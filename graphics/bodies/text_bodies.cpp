/*
 * Measures text and draws it into numbered bitmaps. Every public operation passes through
 * SelectTextFont, which turns a font number and style into a font id, and stops with its code on
 * failure. Glyph metrics and the two plain drawing calls then use the graphics manager, while the
 * extent and the styled drawing use the message text renderer, which may be absent. Once a font
 * has been selected, the manager is known to exist and is used without another null test.
 */
#include "graphics/bodies/text_bodies.h"

#include <string>

#include "foundation/text/text_conversion.h"
#include "graphics/bodies/body_bitmaps.h"
#include "graphics/compose.h"
#include "graphics/geometry/clamped_conversions.h"
#include "graphics/graphic_mngr.h"
#include "interpreter/services/service_hooks.h"

namespace kve {
namespace {

// A null text counts as empty. When the strict conversion yields nothing, the mixed one supplies
// the string, so callers have no conversion failure to handle.
std::u16string WideText(const char* text) {
  if (text == nullptr) return {};
  const std::optional<std::u16string> wide = ToWideString(text);
  return wide ? *wide : MixedToWideString(text);
}

// Adding one half before truncating rounds 7.4 to 7 and 7.5 to 8. The sum is made in double
// because in float a value just under 0.5 could round up to 1.0 and gain a pixel.
std::uint32_t RoundedMetric(float value) {
  return static_cast<std::uint32_t>(TruncateToInt32(static_cast<double>(value) + 0.5));
}

// The bitmap's descriptor and the font's id: 0, 0x80000004 bitmap missing, or a SelectTextFont
// code.
ResultCode LookUpTextTarget(ImageDescriptor* target, std::uint32_t* font_id, std::uint32_t bitmap,
                            std::int32_t font_number, std::int32_t size, std::int32_t width_rate,
                            std::uint32_t bold) {
  // The bitmap is looked up first, so a missing bitmap is reported even when the font is bad too,
  // and no font is made for it.
  if (!LookUpBitmap(bitmap, target)) return kTextBitmapMissing;
  return SelectTextFont(font_id, font_number, size, width_rate, bold);
}

}  // namespace

ResultCode SelectTextFont(std::uint32_t* font_id, std::int32_t font_number, std::int32_t size,
                          std::int32_t width_rate, std::uint32_t bold) {
  const std::optional<std::string> face = GetFontFaceName(font_number);
  DCGraphicMngr* manager = GetGraphicMngr();
  // A missing manager gives the same code as a font number without a face. This test also has to
  // precede the use of face and manager below.
  if (!face || manager == nullptr) return kTextFontRefused;
  switch (manager->FindOrCreateFont(font_id, face->c_str(), size, width_rate, bold)) {
    case 0:
      return kResultOk;
    case kFontBadSize:
      return kTextSizeRefused;
    case kFontBadWidthRate:
      return kTextWidthRateRefused;
    case kFontNotCreated:
      return kTextFontRefused;
    // Any other failure of the manager ends up here, so a new manager code needs its own case to
    // be told apart.
    default:
      return kTextFontFailed;
  }
}

ResultCode MeasureTextGlyphs(std::uint32_t* metrics, std::size_t capacity, std::uint32_t* count,
                             const char* text, std::int32_t font_number, std::int32_t size,
                             std::int32_t width_rate, std::uint32_t bold) {
  std::uint32_t font_id = 0;
  if (const ResultCode code = SelectTextFont(&font_id, font_number, size, width_rate, bold);
      code != kResultOk) {
    return code;
  }
  std::uint32_t measured = 0;
  FontRecord record;
  // Without an array or a usable font record the call still succeeds, with a count of 0.
  if (metrics != nullptr && GetGraphicMngr()->GetFontInfo(&record, font_id) != 0 &&
      record.font != nullptr) {
    for (const char16_t unit : WideText(text)) {
      // Stops before an entry that would not fit whole: capacity 7 holds two units, since the
      // third would need 9. A character outside the basic plane is two UTF-16 units and so takes
      // two entries.
      if (3 * (std::size_t{measured} + 1) > capacity) break;
      GlyphRecord glyph;
      record.font->GetGlyph(&glyph, unit);
      std::uint32_t* entry = metrics + 3 * std::size_t{measured};
      entry[0] = RoundedMetric(glyph.a);
      entry[1] = RoundedMetric(glyph.b);
      entry[2] = RoundedMetric(glyph.c);
      ++measured;
    }
  }
  if (count != nullptr) *count = measured;
  return kResultOk;
}

ResultCode MeasureTextExtent(std::uint32_t* width, const char* text, std::int32_t font_number,
                             std::int32_t size, std::int32_t width_rate, std::uint32_t bold,
                             std::uint32_t option) {
  std::uint32_t font_id = 0;
  if (const ResultCode code = SelectTextFont(&font_id, font_number, size, width_rate, bold);
      code != kResultOk) {
    return code;
  }
  // Starts at zero so that the result is 0 when there is no renderer or font record. Only the
  // third value is handed out, and *width stays untouched if the font is refused.
  std::uint32_t widths[3] = {0, 0, 0};
  FontRecord record;
  MessageTextRenderer* renderer = GetMessageTextRenderer();
  if (renderer != nullptr && GetGraphicMngr()->GetFontInfo(&record, font_id) != 0) {
    renderer->MeasureTextWidth(widths, WideText(text).c_str(), record, option);
  }
  *width = widths[2];
  return kResultOk;
}

ResultCode DrawStyledTextToBitmap(std::uint32_t bitmap, std::int32_t* line_count, const char* text,
                                  std::int32_t font_number, std::int32_t size,
                                  std::int32_t width_rate, std::uint32_t bold,
                                  const StyledTextLayout& layout) {
  ImageDescriptor target;
  std::uint32_t font_id = 0;
  if (const ResultCode code =
          LookUpTextTarget(&target, &font_id, bitmap, font_number, size, width_rate, bold);
      code != kResultOk) {
    return code;
  }
  // The font was selected before this test, so font errors are reported even without a renderer;
  // in that case line_count is not written.
  if (MessageTextRenderer* renderer = GetMessageTextRenderer(); renderer != nullptr)
    renderer->DrawTextIntoBitmap(target, line_count, text, font_id, layout);
  return kResultOk;
}

ResultCode DrawTextToBitmap(std::uint32_t bitmap, std::int32_t x, std::int32_t y, const char* text,
                            std::int32_t font_number, std::int32_t size, std::int32_t width_rate,
                            std::uint32_t bold, bool proportional, std::uint32_t colour,
                            std::int32_t* width) {
  ImageDescriptor target;
  std::uint32_t font_id = 0;
  if (const ResultCode code =
          LookUpTextTarget(&target, &font_id, bitmap, font_number, size, width_rate, bold);
      code != kResultOk) {
    return code;
  }
  // A null text is drawn as an empty string, so the manager is still called and receives the width
  // pointer.
  GetGraphicMngr()->DrawTextLine(target, width, x, y, text != nullptr ? text : "", font_id, colour,
                                 kComposeDraw, proportional);
  return kResultOk;
}

ResultCode DrawWrappedTextToBitmap(std::uint32_t bitmap, std::int32_t x, std::int32_t y,
                                   const char* text, std::int32_t font_number, std::int32_t size,
                                   std::int32_t width_rate, std::uint32_t bold, bool proportional,
                                   std::uint32_t colour, std::int32_t line_spacing,
                                   std::int32_t* line_count) {
  ImageDescriptor target;
  std::uint32_t font_id = 0;
  if (const ResultCode code =
          LookUpTextTarget(&target, &font_id, bitmap, font_number, size, width_rate, bold);
      code != kResultOk) {
    return code;
  }
  // Takes the same path as DrawTextToBitmap, but through the manager call that accepts a line
  // spacing and a line count pointer.
  GetGraphicMngr()->DrawText(target, line_count, x, y, text != nullptr ? text : "", font_id, colour,
                             kComposeDraw, proportional, true, line_spacing);
  return kResultOk;
}

}  // namespace kve
