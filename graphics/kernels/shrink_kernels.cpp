/*
 * Checks and prepares two ways of shrinking an image, then leaves the pixels to the scalar or SSE2
 * rows. HalveImage passes source rows on in pairs; ZoomSplatImage clears the destination and gives
 * the splat kernel both whole images with a table of weakened weights. SplatPlaceOf works out
 * where one pixel lands and how it is shared out. Unfit input returns silently with nothing
 * written.
 */
#include "graphics/kernels/shrink_kernels.h"

#include <algorithm>

namespace kve {
namespace {

const ShrinkRows& RowsOf(KernelForm form) {
  return form == KernelForm::kScalar ? ScalarShrinkRows() : Sse2ShrinkRows();
}

// The integer part and the 7-bit fraction of the 16.16 position of pixel i along one side.
void PlaceAlong(std::uint32_t i, std::uint32_t length, std::uint32_t shrink, std::uint32_t* whole,
                std::uint32_t* fraction) {
  const std::int64_t s = shrink;
  // Pixels move 65536 - s apart, centred on the side. For length 100 and s = 32768, pixel 0 lands
  // at 24.5 (whole 24, fraction 64) and pixel 99 at 74. From length 2 up the position is never
  // negative, which the unsigned results need.
  const std::int64_t position = ((s * length) >> 1) - s + std::int64_t{i} * (65536 - s);
  *whole = static_cast<std::uint32_t>(position >> 16);
  *fraction = static_cast<std::uint32_t>((position & 0xFFFF) >> 9);
}

}  // namespace

SplatPlace SplatPlaceOf(std::uint32_t i, std::uint32_t j, std::uint32_t width, std::uint32_t height,
                        std::uint32_t shrink_x, std::uint32_t shrink_y) {
  SplatPlace place;
  std::uint32_t fx = 0;
  std::uint32_t fy = 0;
  PlaceAlong(i, width, shrink_x, &place.x, &fx);
  PlaceAlong(j, height, shrink_y, &place.y, &fy);
  // Fractions run from 0 to 127, so a weight is at most 128. Each is rounded down, so the four may
  // sum to less than 128: fx = fy = 64 gives 32 each, but fx = fy = 1 gives 126, 0, 0, 0.
  place.weights[0] = ((128 - fx) * (128 - fy)) >> 7;
  place.weights[1] = (fx * (128 - fy)) >> 7;
  place.weights[2] = ((128 - fx) * fy) >> 7;
  place.weights[3] = (fx * fy) >> 7;
  return place;
}

void HalveImage(const ImageDescriptor& destination, const ImageDescriptor& source,
                KernelForm form) {
  if (destination.format != source.format) return;
  if (destination.format != kPixel24 && destination.format != kPixel32) return;
  if (destination.pixels == nullptr || source.pixels == nullptr) return;
  const std::uint32_t count = std::min(destination.width, source.width / 2);
  const std::uint32_t rows = std::min(source.height / 2, destination.height);
  // An odd last column or row is halved alone where the destination has room for it.
  const bool extra_column =
      source.width % 2 == 1 && std::uint64_t{destination.width} * 2 > source.width;
  // A source height of 5 needs a destination height of 3 (6 > 5) for its last row; with 2 that row
  // is dropped. The 64-bit doubling cannot wrap.
  const bool extra_row =
      source.height % 2 == 1 && std::uint64_t{destination.height} * 2 > source.height;
  const auto halve = RowsOf(form).halve;
  for (std::uint32_t y = 0; y < rows; ++y) {
    halve(destination.Row(y), source.Row(2 * y), source.Row(2 * y + 1), count, extra_column);
  }
  if (extra_row) {
    // The odd row stands in for both rows of its pair, so it is averaged with itself.
    const std::uint8_t* last = source.Row(source.height - 1);
    halve(destination.Row(rows), last, last, count, extra_column);
  }
}

void ZoomSplatImage(const ImageDescriptor& destination, const ImageDescriptor& source,
                    std::uint32_t shrink_x, std::uint32_t shrink_y, std::uint32_t level,
                    KernelForm form) {
  if (destination.format != kPixel24 || source.format != kPixel24) return;
  if (destination.width != source.width || destination.height != source.height) return;
  // A side of 1 would give PlaceAlong a negative position once the shrink is above 0.
  if (source.width < 2 || source.height < 2) return;
  if (shrink_x > 65536 || shrink_y > 65536 || level > 256) return;
  if (destination.pixels == nullptr || source.pixels == nullptr) return;
  ClearRect(destination, nullptr);
  std::uint16_t factors[129];
  // One entry for each weight from 0 to 128. Level 0 keeps the weights, level 64 turns 128 into
  // (128 x 192) >> 8 = 96, and level 256 makes them all 0.
  for (std::uint32_t i = 0; i <= 128; ++i)
    factors[i] = static_cast<std::uint16_t>((i * (256 - level)) >> 8);
  RowsOf(form).splat(destination, source, shrink_x, shrink_y, factors);
}

}  // namespace kve
