/*
 * Takes a source picture to the point where its entropy coding can start. A row of blocks, padded
 * with zeros where the picture ends, is transformed into sparse coefficients, and the symbol
 * counts of such rows are what the code tables are built from. Nothing is kept between calls; all
 * buffers belong to the caller.
 */
#include "graphics/codec/dct_encoding.h"

#include <algorithm>
#include <cstring>

#include "foundation/numeric/little_endian.h"

namespace kve {

// The result points into the source or into strip, so it is good only until strip is next
// refilled. Row r must start inside the picture.
DctBlockRow DctSourceRow(const DctSourcePicture& source, const DctFrameGeometry& geometry,
                         std::uint32_t r, std::vector<std::uint8_t>& strip) {
  const std::uint32_t bpp = source.bytes_per_pixel;
  const std::uint64_t top = std::uint64_t{r} * 8;
  // With a height of 20 and a width needing no padding, rows 0 and 1 are used in place, while row
  // 2 is copied with its 4 real lines.
  if (geometry.padded_width == source.width && top + 8 <= source.height) {
    return {source.pixels + static_cast<std::int64_t>(top) * source.stride, source.stride, bpp,
            geometry.blocks_across};
  }
  const std::uint64_t pitch = geometry.padded_width * bpp;
  // This also wipes the previous row from a reused strip, so the padding is 0.
  strip.assign(pitch * 8, 0);
  const std::uint64_t rows = std::min<std::uint64_t>(8, source.height - top);
  for (std::uint64_t y = 0; y < rows; ++y) {
    std::memcpy(strip.data() + y * pitch,
                source.pixels + static_cast<std::int64_t>(top + y) * source.stride,
                std::size_t{source.width} * bpp);
  }
  return {strip.data(), static_cast<std::int64_t>(pitch), bpp, geometry.blocks_across};
}

std::uint32_t TransformDctRow(const DctKernels& kernels, const YCXJMovie2& context,
                              const DctBlockRow& row, const std::uint8_t* block_map,
                              DctRowCoefficients* coefficients) {
  const std::uint32_t planes = row.bytes_per_pixel == 1 ? 1 : 3;
  coefficients->Clear(planes);
  for (std::uint32_t c = 0; c < planes; ++c) coefficients->planes[c].Reserve(row.blocks_across);
  alignas(16) std::uint8_t samples[3][kDctBlockValues];
  alignas(16) std::int16_t block[kDctBlockValues];
  const float* multipliers[3] = {context.luma_multipliers, context.chroma_multipliers,
                                 context.chroma_multipliers};
  std::uint32_t coded = 0;
  for (std::uint32_t bx = 0; bx < row.blocks_across; ++bx) {
    // The map is indexed by column alone, so it must begin at this row's bits. Skipped blocks
    // leave no gap: with only columns 0 and 3 marked, column 3 becomes the second block in each
    // plane.
    if (block_map != nullptr && !IsBlockCoded(block_map, bx)) continue;
    const std::uint8_t* pixels = row.pixels + std::int64_t{bx} * 8 * row.bytes_per_pixel;
    if (row.bytes_per_pixel == 1) {
      for (int y = 0; y < 8; ++y) std::memcpy(samples[0] + y * 8, pixels + y * row.pitch, 8);
    } else {
      kernels.from_pixels(pixels, row.pitch, row.bytes_per_pixel, samples[0], samples[1],
                          samples[2]);
    }
    for (std::uint32_t c = 0; c < planes; ++c) {
      // The returned mask of non-zero coefficients spares Add a scan of the block.
      const std::uint64_t non_zero = kernels.forward(samples[c], multipliers[c], block);
      coefficients->planes[c].Add(block, non_zero);
    }
    ++coded;
  }
  return coded;
}

void ExtractAlphaPlane(const DctSourcePicture& source, const DctFrameGeometry& geometry,
                       std::uint8_t* plane) {
  const std::uint32_t width = source.width;  // in a local: the plane's bytes may alias anything
  for (std::uint64_t y = 0; y < geometry.padded_height; ++y) {
    std::uint8_t* out = plane + y * geometry.padded_width;
    std::uint32_t x = 0;
    if (y < source.height) {
      const std::uint8_t* row = source.pixels + static_cast<std::int64_t>(y) * source.stride;
      for (; x < width; ++x) {
        // The top byte of the little-endian word is the pixel's fourth byte, its alpha.
        out[x] = static_cast<std::uint8_t>(ReadU32Le(row + 4 * std::size_t{x}) >> 24);
      }
    }
    // Below the picture x is still 0, so the whole row is cleared.
    std::fill(out + x, out + geometry.padded_width, std::uint8_t{0});
  }
}

// A failure in the DC codes leaves the AC codes unmade, so the tables are unusable after false.
bool MakeDctCodeTables(const DctSymbolCounts& counts, DctCodeTables* codes) {
  return MakeDctCodes(BuildDctHuffmanTree(counts.dc), codes->dc) &&
         MakeDctCodes(BuildDctHuffmanTree(counts.ac), codes->ac);
}

}  // namespace kve
