// The mosaic: square tiles of one value laid over an image from its top-left corner, the value
// being the tile's top-left pixel or its rounded mean, with a level that lets the old
// destination show through.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"
#include "graphics/kernels/kernel_form.h"

namespace kve {

// Tiles of (block + 1) x (block + 1) pixels over the common area of two images of equal format
// 1 or 2; the last tile of a row and the last row of tiles are cut short. Mode 0 takes the
// tile's top-left source pixel, mode 1 its rounded mean (all four bytes). Level 0 writes the
// value, 1-255 leaves level / 256 of the old destination, 256 and above draws nothing. Block 0
// is compose op 1 at the level. 0; 1 formats differ; 24 mode above 1 (block 0 never refuses a
// mode). Other equal formats do nothing.
std::uint32_t MosaicImage(const ImageDescriptor& destination, const ImageDescriptor& source,
                          std::uint32_t block, std::uint32_t mode, std::uint32_t level,
                          KernelForm form = KernelForm::kSse2);

// The tile kernels behind it, in both forms: the rounded mean of a source tile (0xAARRGGBB), and
// a destination tile written with a value at a level below 256.
struct MosaicTiles {
  std::uint32_t (*mean)(const ImageDescriptor& tile);
  void (*fill)(const ImageDescriptor& tile, std::uint32_t value, std::uint32_t level);
};
const MosaicTiles& ScalarMosaicTiles();
const MosaicTiles& Sse2MosaicTiles();

// The rounded mean of a tile from its rows' channel sums (each taken modulo 65536): each row's
// mean is rounded with a 16-bit factor (65535 for one value, else floor(65536 / n) + 1, so a 0
// becomes 1), the rows' means are summed with signed 16-bit saturation (tiles of more than 128
// bright rows come out darker) and the sum is averaged the same way.
class MosaicMean {
 public:
  MosaicMean(std::uint32_t width, std::uint32_t rows);
  void AddRow(const std::uint16_t (&sums)[4]);
  std::uint32_t Value() const;

 private:
  std::uint32_t across_;
  std::uint32_t down_;
  std::uint32_t total_[4] = {};
};

}  // namespace kve
