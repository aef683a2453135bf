#include "graphics/codec/dct_encoding.h"

#include <cstring>

namespace kve {

std::uint32_t TransformDctRow(const DctKernels& kernels, const YCXJMovie2& context,
                              const DctBlockRow& row, const std::uint8_t* block_map,
                              std::int16_t* coefficients) {
  const std::uint32_t coded =
      block_map != nullptr ? CountCodedBlocks(block_map, row.blocks_across) : row.blocks_across;
  const std::size_t plane = std::size_t{coded} * kDctBlockValues;
  alignas(16) std::uint8_t samples[3][kDctBlockValues];
  std::uint32_t j = 0;
  for (std::uint32_t bx = 0; bx < row.blocks_across; ++bx) {
    if (block_map != nullptr && !IsBlockCoded(block_map, bx)) continue;
    const std::uint8_t* block = row.pixels + std::int64_t{bx} * 8 * row.bytes_per_pixel;
    std::int16_t* out = coefficients + std::size_t{j} * kDctBlockValues;
    if (row.bytes_per_pixel == 1) {
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) samples[0][y * 8 + x] = block[y * row.pitch + x];
      }
      kernels.forward(samples[0], context.luma_multipliers, out);
    } else {
      kernels.from_pixels(block, row.pitch, row.bytes_per_pixel, samples[0], samples[1],
                          samples[2]);
      kernels.forward(samples[0], context.luma_multipliers, out);
      kernels.forward(samples[1], context.chroma_multipliers, out + plane);
      kernels.forward(samples[2], context.chroma_multipliers, out + 2 * plane);
    }
    ++j;
  }
  return coded;
}

std::vector<std::uint8_t> PadDctPicture(const DctSourcePicture& source,
                                        const DctFrameGeometry& geometry) {
  const std::uint64_t pitch = geometry.padded_width * source.bytes_per_pixel;
  std::vector<std::uint8_t> padded(pitch * geometry.padded_height, 0);
  for (std::uint32_t y = 0; y < source.height; ++y) {
    std::memcpy(padded.data() + y * pitch, source.pixels + y * source.stride,
                std::size_t{source.width} * source.bytes_per_pixel);
  }
  return padded;
}

void ExtractAlphaPlane(const std::uint8_t* pixels, std::int64_t pitch,
                       const DctFrameGeometry& geometry, std::uint8_t* plane) {
  for (std::uint64_t y = 0; y < geometry.padded_height; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::int64_t>(y) * pitch;
    for (std::uint64_t x = 0; x < geometry.padded_width; ++x) *plane++ = row[4 * x + 3];
  }
}

bool MakeDctCodeTables(const DctSymbolCounts& counts, DctCodeTables* codes) {
  return MakeDctCodes(BuildDctHuffmanTree(counts.dc), codes->dc) &&
         MakeDctCodes(BuildDctHuffmanTree(counts.ac), codes->ac);
}

}  // namespace kve
