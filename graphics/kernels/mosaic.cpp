/*
 * Lays square tiles over the area two images share and fills each with one value taken from the
 * matching source tile. MosaicImage checks the request, cuts both images to the same tile and
 * passes the value to the fill kernel. The mean kernels give MosaicMean one row of channel sums at
 * a time and read Value after the last row, so both forms round alike.
 */
#include "graphics/kernels/mosaic.h"

#include <algorithm>
#include <cstring>

#include "graphics/compose.h"
#include "graphics/image_result.h"
#include "graphics/kernels/image_area.h"

namespace kve {

namespace {

// n must not be 0. For n = 1 the general form would give 65537 and turn 255 into 256; 65535 keeps
// 1 to 255 as they are.
std::uint32_t MeanFactor(std::uint32_t n) { return n == 1 ? 65535 : 65536 / n + 1; }

}  // namespace

MosaicMean::MosaicMean(std::uint32_t width, std::uint32_t rows)
    : across_(MeanFactor(width)), down_(MeanFactor(rows)) {}

void MosaicMean::AddRow(const std::uint16_t (&sums)[4]) {
  for (int c = 0; c < 4; ++c) {
    // The factor added once more makes this about (sum + 1) / n: over 4 values (factor 16385) a
    // sum of 1002 gives 250 and 1003 gives 251. The largest possible result still fits in 32 bits
    // before the shift.
    const std::uint32_t mean = (sums[c] * across_ + across_ + 1) >> 16;
    total_[c] = std::min<std::uint32_t>(32767, total_[c] + mean);
  }
}

std::uint32_t MosaicMean::Value() const {
  std::uint32_t value = 0;
  for (int c = 0; c < 4; ++c) {
    // The cap keeps a channel out of its neighbour's bits: a single row of 257 bytes of 255
    // averages to 256 here.
    value |= std::min<std::uint32_t>(255, (total_[c] * down_ + down_ + 1) >> 16) << (8 * c);
  }
  return value;
}

std::uint32_t MosaicImage(const ImageDescriptor& destination_in, const ImageDescriptor& source_in,
                          std::uint32_t block, std::uint32_t mode, std::uint32_t level,
                          KernelForm form) {
  if (destination_in.format != source_in.format) return kImagePairNotAllowed;
  if (destination_in.format != kPixel24 && destination_in.format != kPixel32) return kImageOk;
  if (block == 0) {
    ComposeBitmap(destination_in, source_in, kComposeTransparent, level, false);
    return kImageOk;
  }
  if (mode > 1) return kImageFilterType;
  if (level >= 256) return kImageOk;
  ImageDescriptor destination = destination_in;
  ImageDescriptor source = source_in;
  if (!NarrowToCommonArea(&destination, &source)) return kImageOk;
  const MosaicTiles& tiles = form == KernelForm::kScalar ? ScalarMosaicTiles() : Sse2MosaicTiles();
  // In 64 bits, since a block of 0xFFFFFFFF would wrap to a side of 0 and the loops would not
  // advance.
  const std::uint64_t side = std::uint64_t{block} + 1;
  for (std::uint64_t top = 0; top < destination.height; top += side) {
    for (std::uint64_t left = 0; left < destination.width; left += side) {
      // The corners are inclusive. Block 3 on a width of 10 gives the columns 0-3, 4-7 and 8-9.
      const PixelRect rect{
          static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
          static_cast<std::int32_t>(std::min<std::uint64_t>(left + side, destination.width) - 1),
          static_cast<std::int32_t>(std::min<std::uint64_t>(top + side, destination.height) - 1)};
      ImageDescriptor source_tile = source;
      ImageDescriptor destination_tile = destination;
      ClipDescriptorToRect(&source_tile, rect);
      ClipDescriptorToRect(&destination_tile, rect);
      std::uint32_t value;
      if (mode == 0) {
        std::memcpy(&value, source_tile.pixels, 4);
      } else {
        value = tiles.mean(source_tile);
      }
      tiles.fill(destination_tile, value, level);
    }
  }
  return kImageOk;
}

}  // namespace kve
