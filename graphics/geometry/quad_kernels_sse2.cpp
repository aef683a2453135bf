// The SSE2 quad span kernels: the perspective division and the conversion to 16.16 positions four
// pixels at a time, the bilinear blend and the kernels two pixels at a time in 16-bit lanes with
// 15-bit weights (multiply-high of doubled differences).
#include <cstring>

#include "graphics/geometry/affine_sampling.h"
#include "graphics/geometry/quad_lines.h"
#include "graphics/kernels/lanes_sse2.h"

namespace kve {
namespace {

using affine::Source;
using namespace lanes;

// floor(x) as signed 32-bit integers; beyond the range or NaN as clamped_conversions.h has it.
inline __m128i FloorToInt32x4(__m128 x) {
  // This conversion truncates towards zero and yields INT32_MIN for NaN and for values out of
  // range.
  __m128i t = _mm_cvttps_epi32(x);
  const __m128 in_range = _mm_cmpge_ps(x, _mm_set1_ps(-2147483648.0f));
  // Truncation lands above x only for negative fractions. The in_range mask leaves out values
  // below -2^31, whose INT32_MIN would otherwise be lowered by one and wrap to INT32_MAX.
  const __m128 above = _mm_and_ps(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), x), in_range);
  // A true comparison is -1 as an integer, so adding the mask subtracts one: -1.5 truncates to -1
  // and becomes -2.
  t = _mm_add_epi32(t, _mm_castps_si128(above));
  // Values from 2^31 up also came out as INT32_MIN, so they are replaced by INT32_MAX here.
  const __m128i big = _mm_castps_si128(_mm_cmpge_ps(x, _mm_set1_ps(2147483648.0f)));
  return Select(big, _mm_set1_epi32(0x7FFFFFFF), t);
}

struct Neighbours {
  __m128i top, bottom;  // (p00, p10) and (p01, p11), widened
  bool any;             // one of the four lies inside the source
};

inline Neighbours Load(const Source& source, const quad::Position& p) {
  const std::int64_t c0 = p.column;
  const std::int64_t r0 = p.row;
  // Only when all four neighbours are inside can each row be read as one 8-byte load. Otherwise
  // Pixel reads them singly and gives 0 for those outside.
  if (c0 >= 0 && c0 + 1 < source.width && r0 >= 0 && r0 + 1 < source.height) {
    const std::uint8_t* q = source.Address(c0, r0);
    return {Widen2(q), Widen2(q + source.pitch), true};
  }
  const bool any = source.Inside(c0, r0) || source.Inside(c0 + 1, r0) ||
                   source.Inside(c0, r0 + 1) || source.Inside(c0 + 1, r0 + 1);
  return {WidenValues(source.Pixel(c0, r0), source.Pixel(c0 + 1, r0)),
          WidenValues(source.Pixel(c0, r0 + 1), source.Pixel(c0 + 1, r0 + 1)), any};
}

// Spreads one weight over lanes 0 to 3 for the first pixel and another over lanes 4 to 7 for the
// second.
inline __m128i Fractions(int first, int second) {
  const auto a = static_cast<short>(first);
  const auto b = static_cast<short>(second);
  return _mm_set_epi16(b, b, b, b, a, a, a, a);
}

// Draws the pixels at d (two, or one when single) from their positions.
inline void Pixels2(const QuadLines& lines, const Source& source, const quad::Position& pa,
                    const quad::Position& pb, std::uint8_t* d, bool single) {
  const Neighbours a = Load(source, pa);
  const Neighbours b = Load(source, pb);
  const __m128i fu = Fractions(pa.fu, pb.fu);
  const __m128i fv = Fractions(pa.fv, pb.fv);
  const __m128i p00 = _mm_unpacklo_epi64(a.top, b.top);
  const __m128i p10 = _mm_unpackhi_epi64(a.top, b.top);
  const __m128i p01 = _mm_unpacklo_epi64(a.bottom, b.bottom);
  const __m128i p11 = _mm_unpackhi_epi64(a.bottom, b.bottom);
  // Multiply-high keeps the upper 16 bits of doubled difference x fraction, which rounds down like
  // the scalar >> 16. The doubled difference is at most 510 in size and a 15-bit fraction at most
  // 32767, so both fit signed lanes.
  const auto lerp = [](__m128i from, __m128i to, __m128i f) {
    return _mm_add_epi16(from, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(to, from), 1), f));
  };
  const __m128i top = lerp(p00, p10, fu);
  const __m128i bottom = lerp(p01, p11, fu);
  const __m128i s = lerp(top, bottom, fv);
  alignas(8) std::uint8_t buffer[8];
  // A single pixel may be the last of its row, so only its four bytes are read.
  std::memcpy(buffer, d, single ? 4 : 8);
  // Marks the pixels whose destination bytes must survive. Both are always computed, and the
  // choice is made when they are written back.
  bool keep[2] = {false, false};
  __m128i out = s;
  switch (lines.kernel) {
    case QuadKernel::kCopy:
      break;
    case QuadKernel::kBlend: {
      keep[0] = !a.any;
      keep[1] = !b.any;
      const __m128i dv = Widen2(buffer);
      const __m128i level = _mm_set1_epi16(static_cast<short>(lines.level * 16));
      // The difference shifted by 4 is at most 4080 in size, and level x 16 is 4096 for a level of
      // 256. Multiply-high of the two gives (d - s) x level / 256.
      out = _mm_add_epi16(s, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(dv, s), 4), level));
      break;
    }
    case QuadKernel::kAlpha: {
      // Lanes 3 and 7 are the fourth bytes of the two pixels. The test looks at the two row
      // blends, before fv is applied, as the scalar form does.
      keep[0] = _mm_extract_epi16(top, 3) == 0 && _mm_extract_epi16(bottom, 3) == 0;
      keep[1] = _mm_extract_epi16(top, 7) == 0 && _mm_extract_epi16(bottom, 7) == 0;
      const int hold = 256 - lines.level;
      // For levels 0 to 256 the weight is at most 255 x 256 / 2 = 32640, so it stays positive as a
      // signed 16-bit value.
      const auto wa = static_cast<short>((_mm_extract_epi16(s, 3) * hold) >> 1);
      const auto wb = static_cast<short>((_mm_extract_epi16(s, 7) * hold) >> 1);
      const __m128i dv = Widen2(buffer);
      out = _mm_add_epi16(dv, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(s, dv), 1),
                                              _mm_set_epi16(wb, wb, wb, wb, wa, wa, wa, wa)));
      break;
    }
  }
  alignas(8) std::uint8_t result[8];
  Narrow2(result, out);
  // Writes pixel by pixel, so a kept pixel and the unused half of a single one never reach the
  // destination.
  for (int i = 0; i < (single ? 1 : 2); ++i) {
    if (!keep[i]) std::memcpy(d + 4 * i, result + 4 * i, 4);
  }
}

void Lines(const QuadLines& lines) {
  const Source source(lines.source, false);
  const __m128 scale = _mm_set1_ps(65536.0f);
  quad::ForEachLine(lines, [&](const quad::LineStart& start, const QuadSpan& span) {
    float w = start.w;
    float uw = start.uw;
    float vw = start.vw;
    std::uint8_t* d = start.pixel;
    for (std::int64_t x = 0; x < start.columns; x += 4, d += 16) {
      const std::int64_t n = std::min<std::int64_t>(start.columns - x, 4);
      // The values advance by single-precision additions, pixel after pixel.
      alignas(16) float ws[4] = {1, 1, 1, 1};
      // Lanes past n keep 0 / 1, so their quotient is 0 and not the NaN of 0 / 0.
      alignas(16) float uws[4] = {};
      alignas(16) float vws[4] = {};
      for (std::int64_t i = 0; i < n; ++i) {
        ws[i] = w;
        uws[i] = uw;
        vws[i] = vw;
        w += span.dw;
        uw += span.duw;
        vw += span.dvw;
      }
      const __m128 wv = _mm_load_ps(ws);
      alignas(16) std::int32_t u16[4];
      alignas(16) std::int32_t v16[4];
      // Divides first and then multiplies by 65536, in the scalar form's order, so the
      // single-precision results round alike.
      _mm_store_si128(reinterpret_cast<__m128i*>(u16),
                      FloorToInt32x4(_mm_mul_ps(_mm_div_ps(_mm_load_ps(uws), wv), scale)));
      _mm_store_si128(reinterpret_cast<__m128i*>(v16),
                      FloorToInt32x4(_mm_mul_ps(_mm_div_ps(_mm_load_ps(vws), wv), scale)));
      // Draws in pairs: n = 3 gives one pair and then a single pixel. The index i + 1 stays within
      // the four lanes even then, and Pixels2 drops that extra position's result.
      for (std::int64_t i = 0; i < n; i += 2) {
        Pixels2(lines, source, quad::PositionOf(u16[i], v16[i]),
                quad::PositionOf(u16[i + 1], v16[i + 1]), d + 4 * i, i + 1 == n);
      }
    }
  });
}

}  // namespace

QuadLinesKernel Sse2QuadLines() { return Lines; }

}  // namespace kve
