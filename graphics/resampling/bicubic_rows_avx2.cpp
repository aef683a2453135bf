// The AVX2 bicubic rows: eight destination pixels at a time, each byte of a pixel in its own
// vector of eight single-precision lanes (one lane per pixel), so that every tap is one multiply
// and one add for eight pixels. The operations and their order are the scalar form's: a tap
// outside the source, which that form skips, enters here with weight 0 and reads a pixel at the
// edge, and adding its zero leaves every sum as it was.
//
// Only code compiled for AVX2 is in this file, every function with its own target attribute and
// internal linkage; the stretch calls it only where the processor runs AVX2.
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/resampling/bicubic_stretch.h"
#include "graphics/resampling/bicubic_taps.h"

#define KVE_AVX2 __attribute__((target("avx2")))

namespace kve {
namespace {

constexpr std::uint32_t kLanes = 8;

// The column taps of every destination pixel, tap by tap, padded to whole groups of eight with
// taps of weight 0 at column 0.
struct ColumnTables {
  std::vector<float> weight[4];
  std::vector<std::int32_t> index[4];
};

ColumnTables MakeColumnTables(const BicubicRows& r) {
  const std::size_t padded = (std::size_t{r.destination.width} + kLanes - 1) / kLanes * kLanes;
  ColumnTables tables;
  for (int i = 0; i < 4; ++i) {
    tables.weight[i].assign(padded, 0.0f);
    tables.index[i].assign(padded, 0);
  }
  const std::int64_t last = std::int64_t{r.source.width} - 1;
  float u = r.uo;
  for (std::uint32_t x = 0; x < r.destination.width; ++x, u += r.ix) {
    const bicubic::Taps taps = bicubic::TapsAt(u, r.source.width);
    for (int i = 0; i < 4; ++i) {
      tables.weight[i][x] = taps.weight[i];
      tables.index[i][x] =
          static_cast<std::int32_t>(std::clamp<std::int64_t>(taps.index[i], 0, last));
    }
  }
  return tables;
}

// Byte c of each of eight pixels, as floats.
KVE_AVX2 inline __m256 ByteOf(__m256i pixels, int c) {
  return _mm256_cvtepi32_ps(
      _mm256_and_si256(_mm256_srli_epi32(pixels, 8 * c), _mm256_set1_epi32(0xFF)));
}

KVE_AVX2 void Group(std::uint8_t* out, std::uint32_t count, const ColumnTables& tables,
                    std::size_t x, const std::uint8_t* const lines[4], const float row_weight[4]) {
  __m256 sum = _mm256_setzero_ps();
  __m256 acc[4] = {sum, sum, sum, sum};
  for (int j = 0; j < 4; ++j) {
    const auto* line = reinterpret_cast<const int*>(lines[j]);
    const __m256 rw = _mm256_set1_ps(row_weight[j]);
    __m256 w[4];
    __m256i pixels[4];
    for (int i = 0; i < 4; ++i) {
      w[i] = _mm256_mul_ps(_mm256_loadu_ps(&tables.weight[i][x]), rw);
      pixels[i] = _mm256_i32gather_epi32(
          line, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&tables.index[i][x])), 4);
    }
    sum = _mm256_add_ps(sum, _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(w[0], w[1]), w[2]), w[3]));
    for (int c = 0; c < 4; ++c) {
      __m256 row_acc = _mm256_mul_ps(w[0], ByteOf(pixels[0], c));
      for (int i = 1; i < 4; ++i) {
        row_acc = _mm256_add_ps(row_acc, _mm256_mul_ps(w[i], ByteOf(pixels[i], c)));
      }
      acc[c] = _mm256_add_ps(acc[c], row_acc);
    }
  }
  __m256i bytes = _mm256_setzero_si256();
  for (int c = 0; c < 4; ++c) {
    const __m256 value = _mm256_div_ps(acc[c], sum);
    const __m256 clamped =
        _mm256_min_ps(_mm256_max_ps(value, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    bytes = _mm256_or_si256(bytes, _mm256_slli_epi32(_mm256_cvtps_epi32(clamped), 8 * c));
  }
  if (count == kLanes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
  } else {
    alignas(32) std::uint8_t last[4 * kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(last), bytes);
    std::memcpy(out, last, 4 * std::size_t{count});
  }
}

KVE_AVX2 void Rows(const BicubicRows& r) {
  const ImageDescriptor& s = r.source;
  if (s.width == 0 || s.height == 0) return Sse2BicubicRows()(r);
  const ColumnTables tables = MakeColumnTables(r);
  const std::int64_t last = std::int64_t{s.height} - 1;
  float v = bicubic::Ordinate(r.vo, r.iy, r.first_row);
  for (std::uint32_t y = 0; y < r.destination.height; ++y, v += r.iy) {
    const bicubic::Taps rows = bicubic::TapsAt(v, s.height);
    const std::uint8_t* lines[4];
    for (int j = 0; j < 4; ++j) {
      lines[j] =
          s.Row(static_cast<std::uint32_t>(std::clamp<std::int64_t>(rows.index[j], 0, last)));
    }
    std::uint8_t* out = r.destination.Row(y);
    for (std::uint32_t x = 0; x < r.destination.width; x += kLanes) {
      Group(out + 4 * std::size_t{x}, std::min(kLanes, r.destination.width - x), tables, x, lines,
            rows.weight);
    }
  }
}

}  // namespace

BicubicRowsKernel Avx2BicubicRows() { return Rows; }

}  // namespace kve
