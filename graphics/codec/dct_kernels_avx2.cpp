// The AVX2 block kernels: a block as eight row vectors of eight floats, so that one butterfly
// pass over the vectors transforms all eight columns and a transpose turns the row pass into
// such a pass too; the colour products are computed from their splits instead of gathered from
// the tables, which gives the tables' values exactly. They give the scalar bytes.
//
// Only code compiled for AVX2 is in this file, every function with its own target attribute and
// internal linkage, so that nothing of it can stand in for code of the other builds; the
// dispatcher uses it only where the processor runs AVX2.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "graphics/codec/dct_butterflies.h"
#include "graphics/codec/dct_kernels.h"

#define KVE_AVX2 __attribute__((target("avx2")))

namespace kve {
namespace {

using Block = __m256[8];

KVE_AVX2 inline void Transpose(Block& r) {
  const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]);
  const __m256 t1 = _mm256_unpackhi_ps(r[0], r[1]);
  const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]);
  const __m256 t3 = _mm256_unpackhi_ps(r[2], r[3]);
  const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]);
  const __m256 t5 = _mm256_unpackhi_ps(r[4], r[5]);
  const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]);
  const __m256 t7 = _mm256_unpackhi_ps(r[6], r[7]);
  const __m256 s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
  r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
  r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
  r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
  r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
  r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
  r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
  r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
  r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// Sixteen 16-bit lanes from two vectors of eight 32-bit ones, in order.
KVE_AVX2 inline __m256i PackInOrder(__m256i a, __m256i b) {
  return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), _MM_SHUFFLE(3, 1, 2, 0));
}

// Eight transform outputs as samples: truncated after limiting to +-2^30, shifted right by 3,
// plus 128 (limited to 0..255 when packed).
KVE_AVX2 inline __m256i Samples(__m256 v) {
  v = _mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-1073741824.0f)),
                    _mm256_set1_ps(1073741824.0f));
  return _mm256_add_epi32(_mm256_srai_epi32(_mm256_cvttps_epi32(v), 3), _mm256_set1_epi32(128));
}

KVE_AVX2 inline __m256 Product(__m256 i, const DctProductSplit& s) {
  return _mm256_add_ps(
      _mm256_add_ps(_mm256_mul_ps(i, _mm256_set1_ps(s.high)), _mm256_set1_ps(s.constant)),
      _mm256_mul_ps(i, _mm256_set1_ps(s.low)));
}

KVE_AVX2 std::uint64_t Forward(const std::uint8_t* samples, const float* multipliers,
                               std::int16_t* coefficients) {
  Block b;
  for (int r = 0; r < 8; ++r) {
    const __m256i bytes =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + 8 * r)));
    b[r] = _mm256_cvtepi32_ps(_mm256_sub_epi32(bytes, _mm256_set1_epi32(128)));
  }
  dct::ForwardAan(b);
  Transpose(b);
  dct::ForwardAan(b);
  Transpose(b);
  __m256i rows[4];  // two rows each
  for (int r = 0; r < 8; r += 2) {
    __m256i rounded[2];
    for (int h = 0; h < 2; ++h) {
      const __m256 v =
          _mm256_add_ps(_mm256_mul_ps(b[r + h], _mm256_loadu_ps(multipliers + 8 * (r + h))),
                        _mm256_set1_ps(0.5f));
      const __m256i whole = _mm256_cvttps_epi32(_mm256_floor_ps(v));
      rounded[h] = _mm256_max_epi32(_mm256_min_epi32(whole, _mm256_set1_epi32(1023)),
                                    _mm256_set1_epi32(-1023));
    }
    rows[r / 2] = PackInOrder(rounded[0], rounded[1]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(coefficients + 8 * r), rows[r / 2]);
  }
  const __m256i zero = _mm256_setzero_si256();
  std::uint64_t zero_bits = 0;
  for (int half = 0; half < 2; ++half) {
    // Bytes of -1 for the zero coefficients of four rows, in order.
    const __m256i zeros =
        _mm256_permute4x64_epi64(_mm256_packs_epi16(_mm256_cmpeq_epi16(rows[2 * half], zero),
                                                    _mm256_cmpeq_epi16(rows[2 * half + 1], zero)),
                                 _MM_SHUFFLE(3, 1, 2, 0));
    zero_bits |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(zeros))}
                 << (32 * half);
  }
  return ~zero_bits;
}

// Where coefficients are zero the transform's sums add and subtract exact zeros, so two
// shortcuts give the full transform's bits: a block of a DC value only is flat, and a block
// without vertical frequencies keeps its first row down every column in the first pass.
KVE_AVX2 void Inverse(const std::int16_t* coefficients, const float* multipliers,
                      std::uint8_t* samples) {
  __m256i rows[4];  // two rows each
  __m256i vertical = _mm256_setzero_si256();
  for (int r = 0; r < 4; ++r) {
    rows[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients + 16 * r));
    vertical = _mm256_or_si256(
        vertical, r == 0 ? _mm256_permute2x128_si256(rows[0], rows[0], 0x81) : rows[r]);
  }
  const bool flat_columns = _mm256_testz_si256(vertical, vertical) != 0;
  const __m128i first_row = _mm256_castsi256_si128(rows[0]);
  if (flat_columns && _mm_testz_si128(first_row, _mm_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1))) {
    const float dc = static_cast<float>(coefficients[0]) * multipliers[0];
    const __m256i sample = Samples(_mm256_set1_ps(dc));
    std::memset(samples,
                static_cast<std::uint8_t>(std::clamp(_mm256_cvtsi256_si32(sample), 0, 255)), 64);
    return;
  }
  Block b;
  for (int r = 0; r < 8; ++r) {
    const __m128i row =
        r % 2 == 0 ? _mm256_castsi256_si128(rows[r / 2]) : _mm256_extracti128_si256(rows[r / 2], 1);
    b[r] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(row)),
                         _mm256_loadu_ps(multipliers + 8 * r));
  }
  if (flat_columns) {
    for (int r = 1; r < 8; ++r) b[r] = b[0];
  } else {
    dct::InverseAan(b);
  }
  Transpose(b);
  dct::InverseAan(b);
  Transpose(b);
  for (int r = 0; r < 8; r += 2) {
    const __m256i words = PackInOrder(Samples(b[r]), Samples(b[r + 1]));
    const __m128i bytes =
        _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + 8 * r), bytes);
  }
}

KVE_AVX2 inline __m256 BytesToFloats(const std::uint8_t* p, int offset) {
  return _mm256_cvtepi32_ps(
      _mm256_sub_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))),
                       _mm256_set1_epi32(offset)));
}

KVE_AVX2 inline __m256i Channel(__m256 v) {
  return _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(v), _mm256_setzero_si256()),
                          _mm256_set1_epi32(255));
}

KVE_AVX2 void ToPixels(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                       const DctColourTables& t, std::uint8_t* pixels, std::ptrdiff_t pitch) {
  for (int i = 0; i < 64; i += 8) {
    const __m256 luma = BytesToFloats(y + i, 0);
    const __m256 blue_difference = BytesToFloats(cb + i, 128);
    const __m256 red_difference = BytesToFloats(cr + i, 128);
    const __m256 blue = _mm256_add_ps(luma, Product(blue_difference, t.cb_blue_split));
    const __m256 green =
        _mm256_add_ps(_mm256_add_ps(luma, Product(blue_difference, t.cb_green_split)),
                      Product(red_difference, t.cr_green_split));
    const __m256 red = _mm256_add_ps(luma, Product(red_difference, t.cr_red_split));
    const __m256i bgr0 =
        _mm256_or_si256(_mm256_or_si256(Channel(blue), _mm256_slli_epi32(Channel(green), 8)),
                        _mm256_slli_epi32(Channel(red), 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i / 8 * pitch), bgr0);
  }
}

// Eight pixels' bytes at 0, 8 and 16 of their 32-bit lanes: blue, green, red.
KVE_AVX2 inline __m256i LoadPixels(const std::uint8_t* p, std::uint32_t bytes_per_pixel) {
  if (bytes_per_pixel == 4) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  // Bytes 0-15 and 8-23, so that nothing past the eighth pixel is read.
  const __m256i both = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  return _mm256_shuffle_epi8(both, spread);
}

KVE_AVX2 inline __m256 ProductWithoutConstant(__m256 i, const DctProductSplit& s) {
  return _mm256_add_ps(_mm256_mul_ps(i, _mm256_set1_ps(s.high)),
                       _mm256_mul_ps(i, _mm256_set1_ps(s.low)));
}

// The three sums of products of a row of eight pixels. Only the blue products have constants:
// adding the others' constant 0 could change no sum.
KVE_AVX2 inline __m256 Sum(__m256 r, __m256 g, __m256 b, const DctProductSplit& red,
                           const DctProductSplit& green, const DctProductSplit& blue) {
  return _mm256_add_ps(
      _mm256_add_ps(ProductWithoutConstant(r, red), ProductWithoutConstant(g, green)),
      Product(b, blue));
}

// Each sum plus 256, truncated, less 256 and limited to 0..255: eight bytes each.
KVE_AVX2 inline void StoreSums(__m256 y_sum, __m256 cb_sum, __m256 cr_sum, std::uint8_t* y,
                               std::uint8_t* cb, std::uint8_t* cr) {
  const __m256 offset = _mm256_set1_ps(256.0f);
  const __m256i y_cb = _mm256_packs_epi32(_mm256_cvttps_epi32(_mm256_add_ps(y_sum, offset)),
                                          _mm256_cvttps_epi32(_mm256_add_ps(cb_sum, offset)));
  const __m256i cr_words = _mm256_cvttps_epi32(_mm256_add_ps(cr_sum, offset));
  const __m256i cr_cr = _mm256_packs_epi32(cr_words, cr_words);
  const __m256i unbiased = _mm256_set1_epi16(256);
  // Per half: four Y, four Cb, four Cr, four Cr; then the halves' groups side by side.
  const __m256i bytes = _mm256_permutevar8x32_epi32(
      _mm256_packus_epi16(_mm256_sub_epi16(y_cb, unbiased), _mm256_sub_epi16(cr_cr, unbiased)),
      _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  const __m128i low = _mm256_castsi256_si128(bytes);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(y), low);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(cb), _mm_unpackhi_epi64(low, low));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(cr), _mm256_extracti128_si256(bytes, 1));
}

KVE_AVX2 void FromPixels(const std::uint8_t* pixels, std::ptrdiff_t pitch,
                         std::uint32_t bytes_per_pixel, std::uint8_t* y, std::uint8_t* cb,
                         std::uint8_t* cr) {
  const DctEncoderSplits& s = DctCodecTables().splits;
  const __m256i low_byte = _mm256_set1_epi32(0xFF);
  for (int row = 0; row < 8; ++row) {
    const __m256i p = LoadPixels(pixels + row * pitch, bytes_per_pixel);
    const __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(p, low_byte));
    const __m256 g = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 8), low_byte));
    const __m256 r = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 16), low_byte));
    StoreSums(
        Sum(r, g, b, s.y_red, s.y_green, s.y_blue), Sum(r, g, b, s.cb_red, s.cb_green, s.cb_blue),
        Sum(r, g, b, s.cr_red, s.cr_green, s.cr_blue), y + 8 * row, cb + 8 * row, cr + 8 * row);
  }
}

}  // namespace

const DctKernels& Avx2DctKernels() {
  static constexpr DctKernels kernels{Inverse, ToPixels, FromPixels, Forward};
  return kernels;
}

}  // namespace kve
