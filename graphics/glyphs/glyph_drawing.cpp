/*
 * Draws glyph cells from a GlyphFont into images, plain or with an outline, and works out the
 * cropping and margins for proportional text. The drawing functions fetch the cell from the font
 * and use its pixels before asking for another, since the next GetGlyph may invalidate them. They
 * overwrite the pixels they cover instead of blending, so zero coverage is written too.
 */
#include "graphics/glyphs/glyph_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/text/text_encoding.h"
#include "graphics/image_library.h"

namespace kve {
namespace {

// Indexed by the ink width in sixteenths of the font size; wider ink gets a smaller margin.
constexpr std::int32_t kMarginTable[8] = {4, 4, 4, 3, 3, 3, 3, 2};

// The weight of one term of the outline sum: the kernel's (applied as (w x v) >> 16) or, for the
// other radii, a distance beyond the edge (d <= 0 whole, 0 < d < 1 trunc(v x d), else none).
struct OutlineWeights {
  std::int32_t radius_x;
  std::int32_t radius_y;
  const std::uint32_t* kernel = nullptr;
  std::vector<double> distances;

  // Both radii must be at least 1: rx - 1 selects the kernel and rx is a divisor.
  // DrawOutlinedGlyph rejects smaller values first.
  OutlineWeights(std::int32_t rx, std::int32_t ry) : radius_x(rx), radius_y(ry) {
    if (rx == ry && rx <= 5) {
      BuildImageTables();
      kernel = OutlineDiscKernel(static_cast<std::uint32_t>(rx - 1));
      return;
    }
    for (std::int32_t dy = -ry; dy <= ry; ++dy) {
      for (std::int32_t dx = -rx; dx <= rx; ++dx) {
        // Stretches dx so that the ellipse is measured as a circle of radius ry. With rx = 2 and
        // ry = 6, dx = 2 becomes 6 and its distance at dy = 0 is 0, exactly on the edge. The terms
        // are stored row by row, 2 * rx + 1 to a row, as DrawOutlinedGlyph indexes them.
        const double scaled = static_cast<double>(dx) * ry / rx;
        distances.push_back(std::sqrt(scaled * scaled + static_cast<double>(dy) * dy) - ry);
      }
    }
  }

  std::uint32_t Term(std::size_t index, std::uint32_t coverage) const {
    // A weight of 65536 passes the coverage unchanged: (65536 x 255) >> 16 = 255.
    if (kernel != nullptr) return (kernel[index] * coverage) >> 16;
    const double d = distances[index];
    if (d <= 0) return coverage;
    if (d < 1) return static_cast<std::uint32_t>(std::trunc(coverage * d));
    return 0;
  }
};

}  // namespace

void DrawGlyph(const ImageDescriptor& destination, GlyphRecord* glyph, std::uint32_t code,
               GlyphFont* font, std::uint32_t colour) {
  font->GetGlyph(glyph, code);
  // A negative cell size becomes 0 before the cast, which would otherwise turn it into a huge
  // width. A destination smaller than the cell clips it on the right and at the bottom.
  const std::uint32_t width =
      std::min(static_cast<std::uint32_t>(std::max(font->GetCellWidth(), 0)), destination.width);
  const std::uint32_t height =
      std::min(static_cast<std::uint32_t>(std::max(font->GetCellHeight(), 0)), destination.height);
  const auto pitch = static_cast<std::size_t>(font->GetGlyphPitch());
  const std::uint32_t red = colour >> 16 & 0xFF;
  const std::uint32_t green = colour >> 8 & 0xFF;
  const std::uint32_t blue = colour & 0xFF;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* cell = glyph->pixels + y * pitch;
    std::uint8_t* row = destination.Row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t v = cell[x];
      switch (destination.format) {
        case kPixel32: {
          // Coverage becomes the alpha and the colour stays unscaled, whereas the other formats
          // scale the colour by the coverage.
          const std::uint32_t pixel = v << 24 | (colour & 0xFFFFFF);
          std::memcpy(row + 4 * x, &pixel, 4);
          break;
        }
        case kPixel24:
          // The shift divides by 256, so full coverage of 255 gives 255 x 255 >> 8 = 254.
          row[4 * x] = static_cast<std::uint8_t>(v * blue >> 8);
          row[4 * x + 1] = static_cast<std::uint8_t>(v * green >> 8);
          row[4 * x + 2] = static_cast<std::uint8_t>(v * red >> 8);
          row[4 * x + 3] = 0;
          break;
        case kPixel555: {
          // The product has up to 16 bits and the shift keeps the top five: 65025 >> 11 = 31.
          const auto pixel = static_cast<std::uint16_t>((v * red >> 11) << 10 |
                                                        (v * green >> 11) << 5 | (v * blue >> 11));
          std::memcpy(row + 2 * x, &pixel, 2);
          break;
        }
        default:
          return;
      }
    }
  }
}

std::uint32_t DrawCharGlyph(const ImageDescriptor& destination, GlyphRecord* glyph,
                            std::uint32_t code, GlyphFont* font, std::uint32_t colour) {
  const char16_t unit = CharCodeToUtf16(code);
  // A code without a UTF-16 unit returns before the font is asked, so glyph and destination stay
  // unchanged.
  if (unit == 0) return 0;
  DrawGlyph(destination, glyph, unit, font, colour);
  return 1;
}

void DrawOutlinedGlyph(const ImageDescriptor& destination, std::uint32_t code, GlyphFont* font,
                       std::int32_t radius_x, std::int32_t radius_y, std::uint32_t colour) {
  if (destination.format != kPixel32 || radius_x < 1 || radius_y < 1) return;
  GlyphRecord glyph;
  font->GetGlyph(&glyph, code);
  const OutlineWeights weights(radius_x, radius_y);
  // Each inked cell pixel adds its terms to the pixels around its place; the sums equal those
  // of every pixel gathering from the cell.
  const auto width = static_cast<std::int64_t>(destination.width);
  const auto height = static_cast<std::int64_t>(destination.height);
  // Sums need more than 8 bits because many terms can land on one pixel; they are capped at 255
  // only when written.
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(width * height), 0);
  const std::int32_t side = 2 * radius_x + 1;
  const auto pitch = static_cast<std::size_t>(font->GetGlyphPitch());
  for (std::int32_t cy = 0; cy < font->GetCellHeight(); ++cy) {
    for (std::int32_t cx = 0; cx < font->GetCellWidth(); ++cx) {
      const std::uint32_t coverage = glyph.pixels[cy * pitch + cx];
      if (coverage == 0) continue;
      // The cell pixel (cx, cy) is read by destination (x, y) with x - rx + dx = cx.
      for (std::int32_t dy = -radius_y; dy <= radius_y; ++dy) {
        // The cell is centred with a margin of one radius on each side, so a destination needs the
        // cell size plus twice the radius to hold the whole outline. With radius_y = 2, cell row 0
        // reaches rows 0 to 4.
        const std::int64_t y = std::int64_t{cy} + radius_y - dy;
        if (y < 0 || y >= height) continue;
        for (std::int32_t dx = -radius_x; dx <= radius_x; ++dx) {
          const std::int64_t x = std::int64_t{cx} + radius_x - dx;
          if (x < 0 || x >= width) continue;
          const auto index = static_cast<std::size_t>((dy + radius_y) * side + dx + radius_x);
          sums[static_cast<std::size_t>(y * width + x)] += weights.Term(index, coverage);
        }
      }
    }
  }
  for (std::int64_t y = 0; y < height; ++y) {
    std::uint8_t* row = destination.Row(static_cast<std::uint32_t>(y));
    for (std::int64_t x = 0; x < width; ++x) {
      const std::uint32_t sum =
          std::min<std::uint32_t>(sums[static_cast<std::size_t>(y * width + x)], 255);
      const std::uint32_t pixel = sum << 24 | (colour & 0xFFFFFF);
      std::memcpy(row + 4 * x, &pixel, 4);
    }
  }
}

// Narrows the image to the ink columns by moving its pixel pointer and width, without copying.
// With width 32, left 5 and right 12, the pointer moves 5 pixels and the width becomes 8. Ink past
// the right edge is cut off, and right < left gives width 0.
void CropGlyphColumns(ImageDescriptor* image, const GlyphRecord& glyph) {
  const std::int64_t left = std::clamp<std::int64_t>(glyph.left, 0, image->width);
  const std::int64_t ink = std::int64_t{glyph.right} - glyph.left + 1;
  image->width = static_cast<std::uint32_t>(std::clamp<std::int64_t>(ink, 0, image->width - left));
  image->pixels += static_cast<std::ptrdiff_t>(left) * image->bytes_per_pixel;
}

std::int32_t ProportionalSideMargin(const GlyphRecord& glyph, std::int32_t size) {
  if (size <= 0) return 1;
  // An ink width of 10 at size 32 gives 10 x 16 / 32 = 5, a margin of 3. Ink of half the size or
  // more reaches index 8 and gets 1.
  const std::int64_t index = (std::int64_t{glyph.right} - glyph.left + 1) * 16 / size;
  if (index >= 8) return 1;
  return kMarginTable[std::max<std::int64_t>(index, 0)];
}

std::int32_t ScalePercent(std::int32_t a, std::int32_t b) {
  // The 64-bit product cannot overflow, but the result must fit 32 bits. Division truncates toward
  // zero: -5 at 50 percent is -2.
  return static_cast<std::int32_t>(std::int64_t{a} * b / 100);
}

}  // namespace kve
