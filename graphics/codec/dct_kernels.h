// The per-block arithmetic of the block-transform codec, in a scalar build that states each
// formula once, an SSE2 build that works on four floats at a time and an AVX2 build that works
// on eight; all give the same bytes for every input (the same
// single-precision operations in the same order), and the processor level of the codec with
// the vector units the compose kernels find chooses between them. Blocks are 8 x 8 values in
// natural (row-major) order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/codec/dct_tables.h"

namespace kve {

struct DctKernels {
  // Multiplies the coefficients by the multipliers, applies the inverse transform (columns,
  // then rows) and writes 64 samples: each output truncated to an integer (after limiting it to
  // +-2^30), shifted right arithmetically by 3, increased by 128 and limited to 0..255.
  void (*inverse)(const std::int16_t* coefficients, const float* multipliers,
                  std::uint8_t* samples);
  // 8 x 8 pixels of four bytes (blue, green, red, 0), rows pitch bytes apart, from Y, Cb and Cr
  // samples: each channel is Y plus its table entries, truncated and limited to 0..255.
  void (*to_pixels)(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                    const DctColourTables& tables, std::uint8_t* pixels, std::ptrdiff_t pitch);
  // The Y, Cb and Cr samples of 8 x 8 pixels of 3 or 4 bytes (blue, green, red first): each sum
  // of table products plus 256, truncated and looked up in the clamp table.
  void (*from_pixels)(const std::uint8_t* pixels, std::ptrdiff_t pitch,
                      std::uint32_t bytes_per_pixel, std::uint8_t* y, std::uint8_t* cb,
                      std::uint8_t* cr);
  // The forward transform (columns, then rows) of the samples minus 128, each output multiplied
  // by its multiplier, rounded to the nearest integer (halves up) and limited to -1023..1023.
  // Returns the bits of the non-zero coefficients (bit i for index i).
  std::uint64_t (*forward)(const std::uint8_t* samples, const float* multipliers,
                           std::int16_t* coefficients);
};

const DctKernels& ScalarDctKernels();
const DctKernels& Sse2DctKernels();
const DctKernels& Avx2DctKernels();

// The codec's process-wide processor level: 2 with SSE2, 1 with SSE, 0 without either. The
// engine sets it once at start-up; until then it is 2 where the build has SSE2, else 0.
void CodecSetCpuLevel(std::uint32_t level);
std::uint32_t CodecGetCpuLevel();
// At level 2 the AVX2 kernels where the processor runs AVX2, else the SSE2 ones; the scalar ones
// below.
const DctKernels& CurrentDctKernels();

}  // namespace kve
