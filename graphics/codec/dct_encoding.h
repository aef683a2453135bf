// The building blocks of block-transform encoding that every frame writer shares: the rows of
// blocks of a source picture, the forward transform of a row into its coefficient planes, and
// the Huffman codes of a frame's symbol counts.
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

// Row r of blocks of the source picture padded to the geometry: the source's own pixels where
// the row's 8 x 8 blocks lie inside the picture, else a copy in strip with the added pixels 0.
DctBlockRow DctSourceRow(const DctSourcePicture& source, const DctFrameGeometry& geometry,
                         std::uint32_t r, std::vector<std::uint8_t>& strip);

// Transforms and quantises, with the context's encoder multipliers, the blocks whose map bit is
// set (every block for a null map) into coefficients, cleared first: the coded blocks' Y blocks
// into plane 0, their Cb and Cr blocks into planes 1 and 2. Returns the number of coded blocks.
std::uint32_t TransformDctRow(const DctKernels& kernels, const YCXJMovie2& context,
                              const DctBlockRow& row, const std::uint8_t* block_map,
                              DctRowCoefficients* coefficients);

// The alpha bytes of a picture of 4-byte pixels padded to the geometry, the added bytes 0, into
// plane (padded width x padded height).
void ExtractAlphaPlane(const DctSourcePicture& source, const DctFrameGeometry& geometry,
                       std::uint8_t* plane);

// The codes of the frame's counts, with the codec's tree rule. False when a code would be
// longer than 64 bits.
bool MakeDctCodeTables(const DctSymbolCounts& counts, DctCodeTables* codes);

}  // namespace kve
