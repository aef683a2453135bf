// The scalar mosaic tiles: each formula once, pixel by pixel.
#include <cstring>

#include "graphics/kernels/mosaic.h"

namespace kve {
namespace {

std::uint32_t Mean(const ImageDescriptor& tile) {
  MosaicMean mean(tile.width, tile.height);
  for (std::uint32_t y = 0; y < tile.height; ++y) {
    std::uint16_t sums[4] = {};
    const std::uint8_t* row = tile.Row(y);
    for (std::uint32_t x = 0; x < tile.width; ++x) {
      // The cast wraps each sum at 65536, as 16-bit lanes do: 258 bytes of 255 leave 65790 - 65536
      // = 254.
      for (int c = 0; c < 4; ++c) sums[c] = static_cast<std::uint16_t>(sums[c] + row[4 * x + c]);
    }
    mean.AddRow(sums);
  }
  return mean.Value();
}

void Fill(const ImageDescriptor& tile, std::uint32_t value, std::uint32_t level) {
  const int l = static_cast<int>(level);
  for (std::uint32_t y = 0; y < tile.height; ++y) {
    std::uint8_t* row = tile.Row(y);
    for (std::uint32_t x = 0; x < tile.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        const int v = static_cast<int>((value >> (8 * c)) & 0xFF);
        std::uint8_t& d = row[4 * x + c];
        // Equals v + floor((d - v) x level / 256), so level 0 gives v. With d = 100, v = 200 and
        // level 64 it is 200 - 25 = 175. The shift rounds down, yet the result stays between v and
        // d, so the cast loses nothing.
        d = static_cast<std::uint8_t>(v + ((((d - v) << 4) * (l << 4)) >> 16));
      }
    }
  }
}

constexpr MosaicTiles kTiles{Mean, Fill};

}  // namespace

const MosaicTiles& ScalarMosaicTiles() { return kTiles; }

}  // namespace kve
