// The scalar block kernels: the reference for the SSE2 ones.
#include <algorithm>
#include <cmath>

#include "graphics/codec/dct_butterflies.h"
#include "graphics/codec/dct_kernels.h"

namespace kve {
namespace {

// Converting a float outside the int32 range is undefined; 2^30 is exact as a float and well
// inside that range.
constexpr float kSampleLimit = 1073741824.0f;  // 2^30

// One-dimensional passes over the columns and then the rows of a block.
template <void (*kTransform)(float (&)[8])>
void TransformColumnsThenRows(float* block) {
  // The column pass comes first in the other kernel builds as well. Swapping the passes could
  // change the float rounding and so the output bytes.
  for (int column = 0; column < 8; ++column) {
    float d[8];
    for (int i = 0; i < 8; ++i) d[i] = block[i * 8 + column];
    kTransform(d);
    for (int i = 0; i < 8; ++i) block[i * 8 + column] = d[i];
  }
  for (int row = 0; row < 8; ++row) {
    float d[8];
    for (int i = 0; i < 8; ++i) d[i] = block[row * 8 + i];
    kTransform(d);
    for (int i = 0; i < 8; ++i) block[row * 8 + i] = d[i];
  }
}

void Inverse(const std::int16_t* coefficients, const float* multipliers, std::uint8_t* samples) {
  float block[64];
  for (int i = 0; i < 64; ++i) block[i] = static_cast<float>(coefficients[i]) * multipliers[i];
  TransformColumnsThenRows<dct::InverseAan<float>>(block);
  for (int i = 0; i < 64; ++i) {
    const auto v = static_cast<std::int32_t>(std::clamp(block[i], -kSampleLimit, kSampleLimit));
    // The shift rounds towards minus infinity, unlike a division by 8: an output of -9.7 truncates
    // to -9, shifts to -2 and gives sample 126.
    samples[i] = static_cast<std::uint8_t>(std::clamp((v >> 3) + 128, 0, 255));
  }
}

// Entry 256 of the table stands for 0, so v must truncate to no less than -256. Here 256 is added
// after truncation, as an integer.
std::uint8_t Limit(float v, const std::uint8_t* clamp) {
  return clamp[static_cast<std::int32_t>(v) + 256];
}

void ToPixels(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
              const DctColourTables& t, std::uint8_t* pixels, std::ptrdiff_t pitch) {
  const std::uint8_t* clamp = DctCodecTables().clamp;
  for (int i = 0; i < 64; ++i) {
    const auto luma = static_cast<float>(y[i]);
    // Sample 19 is row 2, column 3, so it lands at 2 * pitch + 12. The product is signed, which
    // lets a negative pitch step backwards through memory.
    std::uint8_t* p = pixels + i / 8 * pitch + 4 * (i % 8);
    p[0] = Limit(luma + t.cb_blue[cb[i]], clamp);
    // Float addition is not associative: the Cb term goes in before the Cr term, as in the vector
    // builds, to keep the bytes equal.
    p[1] = Limit(luma + t.cb_green[cb[i]] + t.cr_green[cr[i]], clamp);
    p[2] = Limit(luma + t.cr_red[cr[i]], clamp);
    p[3] = 0;
  }
}

void FromPixels(const std::uint8_t* pixels, std::ptrdiff_t pitch, std::uint32_t bytes_per_pixel,
                std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr) {
  const DctTables& tables = DctCodecTables();
  const DctEncoderTables& t = tables.encoder;
  for (int row = 0; row < 8; ++row) {
    const std::uint8_t* p = pixels + row * pitch;
    // The step is the pixel size, but only the first three bytes are read, so a fourth byte has no
    // effect.
    for (int x = 0; x < 8; ++x, p += bytes_per_pixel) {
      const std::uint8_t b = p[0], g = p[1], r = p[2];
      const int i = row * 8 + x;
      // Red, green, blue and then 256 are added in float before truncation. The last addition can
      // round the sum up to the next integer, so moving it behind the cast, as in Limit, could
      // change a sample.
      y[i] =
          tables.clamp[static_cast<std::int32_t>(t.y_red[r] + t.y_green[g] + t.y_blue[b] + 256.0f)];
      cb[i] = tables.clamp[static_cast<std::int32_t>(t.cb_red[r] + t.cb_green[g] + t.cb_blue[b] +
                                                     256.0f)];
      cr[i] = tables.clamp[static_cast<std::int32_t>(t.cr_red[r] + t.cr_green[g] + t.cr_blue[b] +
                                                     256.0f)];
    }
  }
}

std::uint64_t Forward(const std::uint8_t* samples, const float* multipliers,
                      std::int16_t* coefficients) {
  float block[64];
  // Centres the samples on zero, giving -128..127.
  for (int i = 0; i < 64; ++i) block[i] = static_cast<float>(samples[i] - 128);
  TransformColumnsThenRows<dct::ForwardAan<float>>(block);
  std::uint64_t non_zero = 0;
  for (int i = 0; i < 64; ++i) {
    // Adding a half and taking the floor rounds halves up: 2.5 becomes 3 and -2.5 becomes -2. The
    // cast alone would turn -2.7 into -2, where the floor gives -3.
    const float v = block[i] * multipliers[i] + 0.5f;
    coefficients[i] = static_cast<std::int16_t>(
        std::clamp(static_cast<std::int32_t>(std::floor(v)), -1023, 1023));
    // Tested after rounding and limiting, so a product of 0.3 leaves its bit clear. The widening
    // comes before the shift because i reaches 63.
    non_zero |= std::uint64_t{coefficients[i] != 0} << i;
  }
  return non_zero;
}

}  // namespace

// The initialisers are positional and must follow the field order of DctKernels. Static storage
// keeps the returned reference valid.
const DctKernels& ScalarDctKernels() {
  static constexpr DctKernels kernels{Inverse, ToPixels, FromPixels, Forward};
  return kernels;
}

}  // namespace kve
