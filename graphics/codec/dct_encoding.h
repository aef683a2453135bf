// The building blocks of block-transform encoding that every frame writer shares: the forward
// transform of a row of blocks into its coefficient planes, and the Huffman codes of a frame's
// symbol counts.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/codec/dct_entropy.h"
#include "graphics/codec/dct_frame.h"
#include "graphics/codec/dct_frame_layout.h"
#include "graphics/codec/dct_kernels.h"
#include "graphics/codec/yc_xj_movie2.h"

namespace kve {

// A row of 8 x 8 blocks of a picture whose sides are multiples of 8.
struct DctBlockRow {
  const std::uint8_t* pixels;  // the row's first pixel
  std::int64_t pitch;
  std::uint32_t bytes_per_pixel;  // 1 (grey), 3 or 4
  std::uint32_t blocks_across;
};

// Transforms and quantises, with the context's encoder multipliers, the blocks whose map bit is
// set (every block for a null map) into their planes: the coded blocks' Y blocks, then their Cb
// and Cr blocks. Returns the number of coded blocks.
std::uint32_t TransformDctRow(const DctKernels& kernels, const YCXJMovie2& context,
                              const DctBlockRow& row, const std::uint8_t* block_map,
                              std::int16_t* coefficients);

// A copy of the picture with its sides padded to the geometry's, the added pixels 0.
std::vector<std::uint8_t> PadDctPicture(const DctSourcePicture& source,
                                        const DctFrameGeometry& geometry);

// The alpha bytes of a padded picture of 4-byte pixels into plane (padded width x padded height).
void ExtractAlphaPlane(const std::uint8_t* pixels, std::int64_t pitch,
                       const DctFrameGeometry& geometry, std::uint8_t* plane);

// The codes of the frame's counts, with the codec's tree rule. False when a code would be
// longer than 64 bits.
bool MakeDctCodeTables(const DctSymbolCounts& counts, DctCodeTables* codes);

}  // namespace kve
