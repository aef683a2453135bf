// The SSE2 block kernels: blocks as eight rows of two vectors of four floats; a one-dimensional
// pass over the eight row vectors transforms four columns at once, and transposing the block
// turns the row pass into such a pass too. Table lookups are gathered lane by lane.
#include <emmintrin.h>

#include <cstring>

#include "graphics/codec/dct_butterflies.h"
#include "graphics/codec/dct_kernels.h"

namespace kve {
namespace {

using Block = __m128[8][2];

void Transpose(Block& b) {
  _MM_TRANSPOSE4_PS(b[0][0], b[1][0], b[2][0], b[3][0]);
  _MM_TRANSPOSE4_PS(b[0][1], b[1][1], b[2][1], b[3][1]);
  _MM_TRANSPOSE4_PS(b[4][0], b[5][0], b[6][0], b[7][0]);
  _MM_TRANSPOSE4_PS(b[4][1], b[5][1], b[6][1], b[7][1]);
  for (int r = 0; r < 4; ++r) {
    const __m128 upper_right = b[r][1];
    b[r][1] = b[r + 4][0];
    b[r + 4][0] = upper_right;
  }
}

template <void (*kTransform)(__m128 (&)[8])>
void VerticalPass(Block& b) {
  for (int h = 0; h < 2; ++h) {
    __m128 d[8];
    for (int i = 0; i < 8; ++i) d[i] = b[i][h];
    kTransform(d);
    for (int i = 0; i < 8; ++i) b[i][h] = d[i];
  }
}

// Columns, then rows; the block ends in its own orientation.
template <void (*kTransform)(__m128 (&)[8])>
void TransformColumnsThenRows(Block& b) {
  VerticalPass<kTransform>(b);
  Transpose(b);
  VerticalPass<kTransform>(b);
  Transpose(b);
}

__m128i Load4Bytes(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

// Four bytes as four floats.
__m128 BytesToFloats(const std::uint8_t* p) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(Load4Bytes(p), zero), zero));
}

// Four ints limited to 0..255 into the low four bytes.
__m128i Narrow(__m128i v) {
  const __m128i words = _mm_packs_epi32(v, v);
  return _mm_packus_epi16(words, words);
}

// Four transform outputs as samples: truncated, shifted right by 3, plus 128, limited.
__m128i Samples(__m128 v) {
  v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-1073741824.0f)), _mm_set1_ps(1073741824.0f));
  return _mm_add_epi32(_mm_srai_epi32(_mm_cvttps_epi32(v), 3), _mm_set1_epi32(128));
}

// The byte mask of the 16-bit lanes that hold no zero; bits 0-7 are the low four lanes.
int NonZeroLanes(__m128i v) {
  return ~_mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128())) & 0xFFFF;
}

// Where coefficients are zero the transform's sums add and subtract exact zeros, so two
// shortcuts give the full transform's bits: a block of a DC value only is flat, and four columns
// without vertical frequencies keep their first value down the column in the first pass.
void Inverse(const std::int16_t* coefficients, const float* multipliers, std::uint8_t* samples) {
  __m128i rows[8];
  __m128i vertical = _mm_setzero_si128();
  for (int r = 0; r < 8; ++r) {
    rows[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * r));
    if (r > 0) vertical = _mm_or_si128(vertical, rows[r]);
  }
  const int columns = NonZeroLanes(vertical);
  if (columns == 0 && (NonZeroLanes(rows[0]) & ~3) == 0) {
    const __m128 dc = _mm_set_ss(static_cast<float>(coefficients[0]) * multipliers[0]);
    const __m128i sample = Narrow(Samples(dc));
    std::memset(samples, _mm_cvtsi128_si32(sample) & 0xFF, 64);
    return;
  }
  Block b;
  for (int r = 0; r < 8; ++r) {
    const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(rows[r], rows[r]), 16);
    const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(rows[r], rows[r]), 16);
    b[r][0] = _mm_mul_ps(_mm_cvtepi32_ps(low), _mm_loadu_ps(multipliers + 8 * r));
    b[r][1] = _mm_mul_ps(_mm_cvtepi32_ps(high), _mm_loadu_ps(multipliers + 8 * r + 4));
  }
  for (int h = 0; h < 2; ++h) {
    if ((columns >> (8 * h) & 0xFF) != 0) {
      __m128 d[8];
      for (int i = 0; i < 8; ++i) d[i] = b[i][h];
      dct::InverseAan(d);
      for (int i = 0; i < 8; ++i) b[i][h] = d[i];
    } else {
      for (int i = 1; i < 8; ++i) b[i][h] = b[0][h];
    }
  }
  Transpose(b);
  VerticalPass<dct::InverseAan<__m128>>(b);
  Transpose(b);
  for (int r = 0; r < 8; ++r) {
    const __m128i words = _mm_packs_epi32(Samples(b[r][0]), Samples(b[r][1]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(samples + 8 * r), _mm_packus_epi16(words, words));
  }
}

void ToPixels(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
              const DctColourTables& t, std::uint8_t* pixels, std::ptrdiff_t pitch) {
  for (int i = 0; i < 64; i += 4) {
    const __m128 luma = BytesToFloats(y + i);
    const std::uint8_t* b4 = cb + i;
    const std::uint8_t* r4 = cr + i;
    const __m128 blue = _mm_add_ps(
        luma, _mm_setr_ps(t.cb_blue[b4[0]], t.cb_blue[b4[1]], t.cb_blue[b4[2]], t.cb_blue[b4[3]]));
    const __m128 green = _mm_add_ps(
        _mm_add_ps(luma, _mm_setr_ps(t.cb_green[b4[0]], t.cb_green[b4[1]], t.cb_green[b4[2]],
                                     t.cb_green[b4[3]])),
        _mm_setr_ps(t.cr_green[r4[0]], t.cr_green[r4[1]], t.cr_green[r4[2]], t.cr_green[r4[3]]));
    const __m128 red = _mm_add_ps(
        luma, _mm_setr_ps(t.cr_red[r4[0]], t.cr_red[r4[1]], t.cr_red[r4[2]], t.cr_red[r4[3]]));
    // [B0-B3 G0-G3 R0-R3 0 0 0 0], then interleaved into four BGR0 pixels.
    const __m128i planes =
        _mm_packus_epi16(_mm_packs_epi32(_mm_cvttps_epi32(blue), _mm_cvttps_epi32(green)),
                         _mm_packs_epi32(_mm_cvttps_epi32(red), _mm_setzero_si128()));
    const __m128i pairs = _mm_unpacklo_epi8(planes, _mm_srli_si128(planes, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i / 8 * pitch + 4 * (i % 8)),
                     _mm_unpacklo_epi8(pairs, _mm_srli_si128(pairs, 8)));
  }
}

// The clamp table's lookup of (sum + 256) for sums in its range, four at a time.
__m128i ClampSum(__m128 sum) {
  const __m128i index = _mm_cvttps_epi32(_mm_add_ps(sum, _mm_set1_ps(256.0f)));
  return Narrow(_mm_sub_epi32(index, _mm_set1_epi32(256)));
}

void StoreFour(std::uint8_t* p, __m128i bytes) {
  const std::int32_t v = _mm_cvtsi128_si32(bytes);
  std::memcpy(p, &v, 4);
}

void FromPixels(const std::uint8_t* pixels, std::ptrdiff_t pitch, std::uint32_t bytes_per_pixel,
                std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr) {
  const DctEncoderTables& t = DctCodecTables().encoder;
  for (int row = 0; row < 8; ++row) {
    for (int x = 0; x < 8; x += 4) {
      const std::uint8_t* p =
          pixels + row * pitch + x * static_cast<std::ptrdiff_t>(bytes_per_pixel);
      std::uint8_t b[4], g[4], r[4];
      for (int j = 0; j < 4; ++j, p += bytes_per_pixel) {
        b[j] = p[0];
        g[j] = p[1];
        r[j] = p[2];
      }
      const auto gather = [](const float* table, const std::uint8_t* i) {
        return _mm_setr_ps(table[i[0]], table[i[1]], table[i[2]], table[i[3]]);
      };
      const int i = row * 8 + x;
      StoreFour(y + i, ClampSum(_mm_add_ps(_mm_add_ps(gather(t.y_red, r), gather(t.y_green, g)),
                                           gather(t.y_blue, b))));
      StoreFour(cb + i, ClampSum(_mm_add_ps(_mm_add_ps(gather(t.cb_red, r), gather(t.cb_green, g)),
                                            gather(t.cb_blue, b))));
      StoreFour(cr + i, ClampSum(_mm_add_ps(_mm_add_ps(gather(t.cr_red, r), gather(t.cr_green, g)),
                                            gather(t.cr_blue, b))));
    }
  }
}

std::uint64_t Forward(const std::uint8_t* samples, const float* multipliers,
                      std::int16_t* coefficients) {
  Block b;
  const __m128i zero = _mm_setzero_si128();
  const __m128i offset = _mm_set1_epi16(128);
  for (int r = 0; r < 8; ++r) {
    const __m128i words = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + 8 * r)), zero),
        offset);
    b[r][0] = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16));
    b[r][1] = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(words, words), 16));
  }
  TransformColumnsThenRows<dct::ForwardAan<__m128>>(b);
  const __m128 half = _mm_set1_ps(0.5f);
  std::uint64_t zero_bits = 0;
  __m128i zero_rows = _mm_setzero_si128();  // each row's zero lanes as -1
  for (int r = 0; r < 8; ++r) {
    __m128i rounded[2];
    for (int h = 0; h < 2; ++h) {
      const __m128 v =
          _mm_add_ps(_mm_mul_ps(b[r][h], _mm_loadu_ps(multipliers + 8 * r + 4 * h)), half);
      const __m128i truncated = _mm_cvttps_epi32(v);
      // Truncation rounds negative values up: step those back down to the floor.
      const __m128 above = _mm_cmpgt_ps(_mm_cvtepi32_ps(truncated), v);
      rounded[h] = _mm_add_epi32(truncated, _mm_castps_si128(above));
    }
    const __m128i limited =
        _mm_max_epi16(_mm_min_epi16(_mm_packs_epi32(rounded[0], rounded[1]), _mm_set1_epi16(1023)),
                      _mm_set1_epi16(-1023));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficients + 8 * r), limited);
    // Two rows' zero tests as bytes, sixteen mask bits.
    const __m128i zeros = _mm_cmpeq_epi16(limited, zero);
    if (r % 2 == 0) {
      zero_rows = zeros;
    } else {
      const auto bits =
          static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(zero_rows, zeros)));
      zero_bits |= std::uint64_t{bits} << (8 * (r - 1));
    }
  }
  return ~zero_bits;
}

}  // namespace

const DctKernels& Sse2DctKernels() {
  static constexpr DctKernels kernels{Inverse, ToPixels, FromPixels, Forward};
  return kernels;
}

}  // namespace kve
