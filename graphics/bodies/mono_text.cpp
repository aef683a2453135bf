/*
 * Draws text with a 1-bit font by rendering each character into a square scratch cell and
 * composing that cell at a moving pen. DrawMonoTextToBitmap finds the bitmap and face, reuses or
 * replaces the cached font, then calls DrawMonoText. That walks two forms of the text in step: the
 * original bytes, which give control codes and character widths, and a UTF-16 copy, which gives
 * the codes for RenderMonoGlyph. Both must advance together, or later glyphs would be the wrong
 * characters.
 */
#include "graphics/bodies/mono_text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/text/text_conversion.h"
#include "foundation/text/text_encoding.h"
#include "graphics/bodies/body_bitmaps.h"
#include "graphics/compose.h"
#include "interpreter/services/service_hooks.h"

namespace kve {
namespace {

constexpr char kLineHeight = 3;
constexpr char kWrapOn = 4;
constexpr char kLineBreak = 10;
constexpr std::uint8_t kFirstCharacter = 32;

struct MonoFontCache {
  std::unique_ptr<MonoGlyphFont> font;
  std::string face;
  std::int32_t size = 0;
  std::uint32_t bold = 0;
};

MonoFontCache& Cache() {
  static MonoFontCache cache;
  return cache;
}

bool IsControl(char c) { return static_cast<std::uint8_t>(c) < kFirstCharacter; }

// The text to convert to UTF-16: characters whole, control bytes singly, and no parameter byte
// after a control byte 3, so that every character and control byte becomes one UTF-16 character.
std::string ConvertibleCopy(const char* text, EncodingCode encoding) {
  std::string copy;
  for (const char* p = text; *p != 0;) {
    if (IsControl(*p)) {
      copy += *p;
      // The parameter byte is left out: bytes 3, 120, 'A' are copied as 3, 'A' and give two UTF-16
      // units. A 3 at the very end is skipped alone, so the loop still meets the terminator.
      p += *p == kLineHeight && p[1] != 0 ? 2 : 1;
      continue;
    }
    const std::size_t length = NextCharCode(nullptr, nullptr, p, encoding);
    copy.append(p, length);
    p += length;
  }
  return copy;
}

// Whether a position lies within the destination's coordinate range.
bool Fits(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

ResultCode DrawMonoTextToBitmap(std::uint32_t bitmap, std::int32_t x, std::int32_t y,
                                const char* text, std::int32_t font_number, std::int32_t size,
                                std::uint32_t bold, std::int32_t spacing, std::uint32_t colour,
                                std::int32_t* advance) {
  ImageDescriptor target;
  if (!LookUpBitmap(bitmap, &target)) return kMonoBitmapMissing;
  const std::optional<std::string> face = GetFontFaceName(font_number);
  if (!face) return kMonoFontUnknown;
  MonoFontCache& cache = Cache();
  // Boldness is compared as on or off, so 1 and 2 share a font.
  if (!cache.font || cache.face != *face || cache.size != size ||
      (cache.bold != 0) != (bold != 0)) {
    std::unique_ptr<MonoGlyphFont> font = InitMonoFont();
    if (!font) return kMonoFontFailed;
    if (const std::uint32_t created = font->Create(face->c_str(), size, bold); created != 0) {
      font->Free();
      return created == kFontBadSize ? kMonoSizeRefused : kMonoFontFailed;
    }
    // The old font is released only once the new one has been created, which is why a failure
    // above leaves the cache usable.
    FreeMonoFontCache();
    cache = MonoFontCache{std::move(font), *face, size, bold};
  }
  DrawMonoText(target, x, y, text, *cache.font, spacing, colour, advance);
  return kResultOk;
}

void DrawMonoText(const ImageDescriptor& destination, std::int32_t x, std::int32_t y,
                  const char* text, MonoGlyphFont& font, std::int32_t spacing, std::uint32_t colour,
                  std::int32_t* advance) {
  std::int64_t total = 0;
  *advance = 0;
  const std::int32_t n = font.GetSize();
  ScratchImage cell;
  if (text == nullptr || n <= 0 ||
      !AllocScreenImage(&cell.image, static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(n),
                        true)) {
    return;
  }
  // Any probe result other than UTF-8 is read as Shift-JIS. The same encoding must serve the copy
  // and the loop below, so that both split the text alike.
  const EncodingCode encoding =
      ProbeUtf8(text, true) == kEncodingUtf8 ? kEncodingUtf8 : kEncodingShiftJis;
  const std::string copy = ConvertibleCopy(text, encoding);
  const std::optional<std::u16string> converted = ToWideString(copy.c_str());
  const std::u16string wide = converted ? *converted : MixedToWideString(copy.c_str());

  // The pen is kept in 64 bits so that long texts or large spacings cannot overflow it; Fits
  // checks it before it is narrowed for composing.
  std::int64_t pen_x = x;
  std::int64_t pen_y = y;
  std::int64_t line_height = n;
  std::int64_t wrap_width = 0;
  std::size_t unit = 0;
  const auto break_line = [&] {
    pen_x = x;
    pen_y += line_height;
  };
  for (const char* p = text; *p != 0;) {
    if (IsControl(*p)) {
      // A control byte takes one unit of the UTF-16 text too; the limit keeps the index from
      // passing its end.
      unit = std::min(unit + 1, wide.size());
      if (*p == kLineHeight) {
        if (p[1] == 0) break;
        // The parameter is read as unsigned, up to 255, and the result is cut to whole pixels: 120
        // percent of size 24 is 28. It applies from the next line break on.
        line_height = static_cast<std::uint8_t>(p[1]) * std::int64_t{n} / 100;
        p += 2;
        continue;
      }
      if (*p == kWrapOn) wrap_width = destination.width;
      if (*p == kLineBreak) break_line();
      ++p;
      continue;
    }
    bool full_width = false;
    p += NextCharCode(nullptr, &full_width, p, encoding);
    if (unit >= wide.size()) break;
    std::uint32_t code = 0;
    unit += NextWideCharCode(&code, nullptr, wide.data() + unit);
    const std::int32_t width = full_width ? n : n >> 1;
    // At width 100, size 24, x 0 and no spacing, four full-width glyphs end at 96 and the fifth,
    // reaching 120, moves down. The test is made once, so a glyph wider than the line is still
    // drawn.
    if (wrap_width != 0 && pen_x + width > wrap_width) break_line();
    RenderMonoGlyph(cell.image, font, code, colour);
    // Narrowing a copy of the descriptor shows only the left half of a half-width cell, while the
    // cell itself stays square for the next glyph.
    ImageDescriptor glyph = cell.image;
    glyph.width = static_cast<std::uint32_t>(width);
    if (!Fits(pen_x) || !Fits(pen_y) ||
        ComposeAt(destination, static_cast<std::int32_t>(pen_x), static_cast<std::int32_t>(pen_y),
                  glyph, kComposeDraw, 0) != 0) {
      break;
    }
    pen_x += width + spacing;
    // The total runs on across line breaks, so it is the sum over all lines and not the width of
    // the widest.
    total += width + spacing;
  }
  *advance = static_cast<std::int32_t>(total);
}

void RenderMonoGlyph(const ImageDescriptor& image, MonoGlyphFont& font, std::uint32_t code,
                     std::uint32_t colour) {
  std::uint32_t ink = 0;
  switch (image.format) {
    case kPixel555:
      ink = Colour555(colour);
      break;
    case kPixel24:
      ink = colour;
      break;
    case kPixel32:
      ink = colour | 0xFF000000;
      break;
    default:
      return;
  }
  MonoGlyph glyph;
  font.GetGlyph(&glyph, code);
  const auto n = static_cast<std::uint32_t>(std::max(font.GetSize(), 0));
  // Glyph rows are padded to whole bytes, with the leftmost pixel in the highest bit: at size 12 a
  // row takes 2 bytes, and column 9 is bit 0x40 of the second.
  const std::uint32_t row_bytes = (n + 7) / 8;
  const std::uint32_t rows = std::min(n, image.height);
  const std::uint32_t columns = std::min(n, image.width);
  const std::uint32_t pixel = image.bytes_per_pixel;
  for (std::uint32_t j = 0; j < rows; ++j) {
    const std::uint8_t* bits =
        glyph.bits != nullptr ? glyph.bits + std::size_t{j} * row_bytes : nullptr;
    std::uint8_t* out = image.Row(j);
    for (std::uint32_t i = 0; i < columns; ++i, out += pixel) {
      const bool set = bits != nullptr && (bits[i / 8] & (0x80 >> (i % 8))) != 0;
      // Clear bits are written as well, and a glyph without bits writes only zeros, so nothing of
      // the previous character stays in the reused cell.
      const std::uint32_t value = set ? ink : 0;
      std::memcpy(out, &value, pixel);
    }
  }
}

void FreeMonoFontCache() {
  MonoFontCache& cache = Cache();
  // The font's own Free runs before the object is dropped. An empty cache is accepted, as happens
  // when the first font is installed.
  if (cache.font) cache.font->Free();
  cache = MonoFontCache{};
}

}  // namespace kve
