// The AVX-512 row kernels: sixteen 32-bit pixels per 64-byte step for drawing with alpha, with
// and without a transparency level, onto 24- and 32-bit destinations. They compute what the
// scalar kernels compute, in the 16-bit lanes of the AVX2 build, twice as wide, and find the
// weights of a 32-bit destination as the SSE2 build explains; groups of sixteen fully
// transparent source pixels are skipped and groups of fully opaque ones copied. The last pixels
// of a row take the same step through masked loads and stores, whose lanes beyond the row read
// as transparent pixels and are never written.
//
// Only code compiled for AVX-512 is in this file, every function with its own target attribute
// and internal linkage, so that nothing of it can stand in for code of the other builds; the
// dispatcher calls it only where the processor and the system run AVX-512 (foundation and byte
// and word instructions).
#include <immintrin.h>

#include "graphics/compose_kernels.h"

// GCC's AVX-512 intrinsics fill the lanes a full-width operation never reads from a variable
// initialised with itself, which its flow analysis then reports as possibly uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define KVE_AVX512 __attribute__((target("avx2,avx512f,avx512bw")))

namespace kve {
namespace {

using Row = std::uint8_t*;
using SourceRow = const std::uint8_t*;

constexpr __mmask16 kAllLanes = 0xFFFF;

// Sixteen pixels, or the first `lanes` of them with 0 in the others.
template <bool kWhole>
KVE_AVX512 inline __m512i Load16(SourceRow p, __mmask16 lanes) {
  if constexpr (kWhole) return _mm512_loadu_si512(p);
  return _mm512_maskz_loadu_epi32(lanes, p);
}
template <bool kWhole>
KVE_AVX512 inline void Store16(Row p, __mmask16 lanes, __m512i v) {
  if constexpr (kWhole) {
    _mm512_storeu_si512(p, v);
  } else {
    _mm512_mask_storeu_epi32(p, lanes, v);
  }
}

// Runs step over sixteen pixels at a time, and over the last few with a mask of their lanes.
template <typename Step>
KVE_AVX512 inline void ForSixteenPixels(Row d, SourceRow s, std::uint32_t width, Step step) {
  std::uint32_t x = 0;
  for (; x + 16 <= width; x += 16) step.template operator()<true>(d + 4 * x, s + 4 * x, kAllLanes);
  if (x < width) {
    step.template operator()<false>(d + 4 * x, s + 4 * x,
                                    static_cast<__mmask16>((1u << (width - x)) - 1));
  }
}

// True when every lane of the step holds a pixel whose alpha >> 1 is `half` (lanes beyond the
// row hold alpha 0).
KVE_AVX512 inline bool AllHalfAlphas(__m512i sv, int half) {
  return _mm512_cmpeq_epi32_mask(_mm512_srli_epi32(sv, 25), _mm512_set1_epi32(half)) == kAllLanes;
}

// d + ((s - d) x f) >> 7 in every 16-bit lane.
KVE_AVX512 inline __m512i Lerp7(__m512i d, __m512i s, __m512i f) {
  return _mm512_add_epi16(d, _mm512_srai_epi16(_mm512_mullo_epi16(_mm512_sub_epi16(s, d), f), 7));
}

// The alpha lane of each pixel of 16-bit lanes copied to its three colour lanes; 0 in the alpha
// lanes.
KVE_AVX512 inline __m512i SpreadAlpha(__m512i pixels16) {
  const __m512i alpha_to_colour = _mm512_broadcast_i32x4(
      _mm_setr_epi8(6, 7, 6, 7, 6, 7, -1, -1, 14, 15, 14, 15, 14, 15, -1, -1));
  return _mm512_shuffle_epi8(pixels16, alpha_to_colour);
}

// Weighs the colour of sixteen pixels towards the source by factor(source16) >> 7 in 16-bit
// lanes, the fourth byte of the destination staying as it is.
template <typename Factor>
KVE_AVX512 inline __m512i LerpColours(__m512i dv, __m512i sv, Factor factor) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i s_low = _mm512_unpacklo_epi8(sv, zero);
  const __m512i s_high = _mm512_unpackhi_epi8(sv, zero);
  const __m512i low = Lerp7(_mm512_unpacklo_epi8(dv, zero), s_low, factor(s_low));
  const __m512i high = Lerp7(_mm512_unpackhi_epi8(dv, zero), s_high, factor(s_high));
  return _mm512_packus_epi16(low, high);
}

// --- op 0, 32 onto 24 bits -----------------------------------------------------------------
// Factor (a >> 1) with 127 raised to 128, so that alphas 254 and 255 copy the colour.
struct DrawFactors {
  KVE_AVX512 __m512i operator()(__m512i source16) const {
    const __m512i half = SpreadAlpha(_mm512_srli_epi16(source16, 1));
    return _mm512_mask_add_epi16(half, _mm512_cmpeq_epi16_mask(half, _mm512_set1_epi16(127)), half,
                                 _mm512_set1_epi16(1));
  }
};

struct DrawOnto24Step {
  template <bool kWhole>
  KVE_AVX512 void operator()(Row d, SourceRow s, __mmask16 lanes) const {
    const __m512i sv = Load16<kWhole>(s, lanes);
    // Alphas 0 and 1 change nothing.
    if (AllHalfAlphas(sv, 0)) return;
    const __m512i dv = Load16<kWhole>(d, lanes);
    const __m512i colour = _mm512_set1_epi32(0x00FFFFFF);
    // Alphas 254 and 255 take the colour as it is; the fourth byte stays (colour ? sv : dv).
    if (AllHalfAlphas(sv, 127)) {
      Store16<kWhole>(d, lanes, _mm512_ternarylogic_epi32(colour, sv, dv, 0xCA));
      return;
    }
    Store16<kWhole>(d, lanes, LerpColours(dv, sv, DrawFactors{}));
  }
};

KVE_AVX512 void Draw32To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t) {
  ForSixteenPixels(d, s, width, DrawOnto24Step{});
}

// --- op 1, 32 onto 24 bits (1 <= L <= 255) ---------------------------------------------------
// Factor ((a >> 1) x (256 - L)) >> 8, below 2^15.
struct TransparentFactors {
  __m512i keep;  // 256 - L in every 16-bit lane

  KVE_AVX512 __m512i operator()(__m512i source16) const {
    return _mm512_srli_epi16(_mm512_mullo_epi16(SpreadAlpha(_mm512_srli_epi16(source16, 1)), keep),
                             8);
  }
};

struct TransparentOnto24Step {
  __m512i keep;  // 256 - L in every 16-bit lane

  template <bool kWhole>
  KVE_AVX512 void operator()(Row d, SourceRow s, __mmask16 lanes) const {
    const __m512i sv = Load16<kWhole>(s, lanes);
    if (AllHalfAlphas(sv, 0)) return;
    const __m512i dv = Load16<kWhole>(d, lanes);
    Store16<kWhole>(d, lanes, LerpColours(dv, sv, TransparentFactors{keep}));
  }
};

KVE_AVX512 void Transparent32To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  ForSixteenPixels(d, s, width,
                   TransparentOnto24Step{_mm512_set1_epi16(static_cast<short>(256 - level))});
}

// --- op 0, 32 onto 32 bits -----------------------------------------------------------------
// The weights as the AVX2 build lays them out: per pixel lane, the colour weight in the low 16
// bits and the alpha weight in the high 16 bits, for the source and for the destination.
struct OverWeights {
  __m512i source;
  __m512i destination;
};

// ws = (big_s << 8) / w and wd = 256 - that quotient rounded up, from one single-precision
// division (exact for these operands; see the SSE2 build). A divisor of 0 counts as 1.
KVE_AVX512 inline void SplitWeights16(__m512i big_s, __m512i w, __m512i* ws, __m512i* wd) {
  const __m512 quotient =
      _mm512_div_ps(_mm512_cvtepi32_ps(_mm512_slli_epi32(big_s, 8)),
                    _mm512_cvtepi32_ps(_mm512_max_epi32(w, _mm512_set1_epi32(1))));
  *ws = _mm512_cvttps_epi32(quotient);
  *wd = _mm512_cvttps_epi32(_mm512_sub_ps(_mm512_set1_ps(256.0f), quotient));
}

// The weights of drawing (see the AVX2 build): alpha 0 keeps the pixel, alpha 255 copies it,
// an opaque destination weighs a and 255 - a, and the rest divide.
KVE_AVX512 inline OverWeights OverWeights16(__m512i a, __m512i dv, __mmask16 keep, __mmask16 copy) {
  const __m512i da = _mm512_srli_epi32(dv, 24);
  const __m512i all = _mm512_set1_epi32(255);
  const __m512i full = _mm512_set1_epi32(256);
  const __m512i inverse = _mm512_sub_epi32(full, a);
  const __m512i alpha_weights = _mm512_slli_epi32(inverse, 16);
  const __m512i source_alpha_weight = _mm512_set1_epi32(256 << 16);
  if (_mm512_cmpeq_epi32_mask(da, all) == kAllLanes) {
    return {_mm512_or_si512(_mm512_mask_mov_epi32(a, copy, full), source_alpha_weight),
            _mm512_or_si512(_mm512_mask_mov_epi32(_mm512_sub_epi32(all, a), keep, full),
                            alpha_weights)};
  }
  // da x (256 - a) fits the low 16 bits of each lane; the high halves are 0.
  const __m512i big_s = _mm512_slli_epi32(a, 8);
  const __m512i w = _mm512_add_epi32(big_s, _mm512_mullo_epi16(da, inverse));
  __m512i ws;
  __m512i wd;
  SplitWeights16(big_s, w, &ws, &wd);
  ws = _mm512_mask_mov_epi32(ws, copy, full);
  return {_mm512_or_si512(ws, source_alpha_weight), _mm512_or_si512(wd, alpha_weights)};
}

// (s x ws + d x wd) >> 8 in every byte of sixteen pixels, laid out as in the AVX2 build.
KVE_AVX512 inline __m512i WeighBytes(__m512i sv, __m512i dv, const OverWeights& weights) {
  const __m512i low_bytes = _mm512_set1_epi16(0x00FF);
  const __m512i colour_twice =
      _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13));
  const __m512i blue_red = _mm512_srli_epi16(
      _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(sv, low_bytes),
                                          _mm512_shuffle_epi8(weights.source, colour_twice)),
                       _mm512_mullo_epi16(_mm512_and_si512(dv, low_bytes),
                                          _mm512_shuffle_epi8(weights.destination, colour_twice))),
      8);
  const __m512i green_alpha =
      _mm512_add_epi16(_mm512_mullo_epi16(_mm512_srli_epi16(sv, 8), weights.source),
                       _mm512_mullo_epi16(_mm512_srli_epi16(dv, 8), weights.destination));
  // blue_red | (green_alpha & ~low_bytes)
  return _mm512_ternarylogic_epi32(blue_red, green_alpha, low_bytes, 0xF4);
}

struct DrawOnto32Step {
  template <bool kWhole>
  KVE_AVX512 void operator()(Row d, SourceRow s, __mmask16 lanes) const {
    const __m512i sv = Load16<kWhole>(s, lanes);
    const __m512i a = _mm512_srli_epi32(sv, 24);
    const __mmask16 keep = _mm512_cmpeq_epi32_mask(a, _mm512_setzero_si512());
    if (keep == kAllLanes) return;
    const __mmask16 copy = _mm512_cmpeq_epi32_mask(a, _mm512_set1_epi32(255));
    if (copy == kAllLanes) {
      Store16<kWhole>(d, lanes, sv);
      return;
    }
    const __m512i dv = Load16<kWhole>(d, lanes);
    Store16<kWhole>(d, lanes, WeighBytes(sv, dv, OverWeights16(a, dv, keep, copy)));
  }
};

KVE_AVX512 void Draw32To32(Row d, SourceRow s, std::uint32_t width, std::uint32_t) {
  ForSixteenPixels(d, s, width, DrawOnto32Step{});
}

// --- op 1, 32 onto 32 bits (1 <= L <= 255) ---------------------------------------------------
// big_s = a (256 - L), v = (da (65536 - big_s)) >> 8 (see the SSE2 build). A source alpha of 0
// gives ws = 0 and wd = 256, which leaves the pixel as it is.
// The weights of drawing at a level, with alpha weights 0, and the result's alpha w >> 8 in the
// fourth bytes.
KVE_AVX512 inline OverWeights LevelWeights16(__m512i sv, __m512i dv, __m512i keep, __m512i* alpha) {
  // a x (256 - L) fits the low 16 bits of each lane; the high halves are 0.
  const __m512i big_s = _mm512_mullo_epi16(_mm512_srli_epi32(sv, 24), keep);
  const __m512i big_d = _mm512_sub_epi32(_mm512_set1_epi32(65536), big_s);
  const __m512i w = _mm512_add_epi32(
      big_s, _mm512_srli_epi32(_mm512_mullo_epi32(_mm512_srli_epi32(dv, 24), big_d), 8));
  *alpha = _mm512_slli_epi32(_mm512_srli_epi32(w, 8), 24);
  OverWeights weights;
  SplitWeights16(big_s, w, &weights.source, &weights.destination);
  return weights;
}

struct TransparentOnto32Step {
  __m512i keep;  // 256 - L in every 32-bit lane

  template <bool kWhole>
  KVE_AVX512 void operator()(Row d, SourceRow s, __mmask16 lanes) const {
    const __m512i sv = Load16<kWhole>(s, lanes);
    if (_mm512_test_epi32_mask(sv, _mm512_set1_epi32(static_cast<int>(0xFF000000u))) == 0) return;
    const __m512i dv = Load16<kWhole>(d, lanes);
    __m512i alpha;
    const OverWeights weights = LevelWeights16(sv, dv, keep, &alpha);
    Store16<kWhole>(d, lanes, _mm512_or_si512(WeighBytes(sv, dv, weights), alpha));
  }
};

KVE_AVX512 void Transparent32To32(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  ForSixteenPixels(d, s, width,
                   TransparentOnto32Step{_mm512_set1_epi32(256 - static_cast<int>(level))});
}

constexpr KernelEntry kAvx512Kernels[] = {
    {KernelOp::kDraw, 1, 2, Draw32To24},
    {KernelOp::kDraw, 2, 2, Draw32To32},
    {KernelOp::kTransparent, 1, 2, Transparent32To24},
    {KernelOp::kTransparent, 2, 2, Transparent32To32},
};

}  // namespace

ComposeRowKernel FindAvx512RowKernel(KernelOp op, std::uint32_t destination_format,
                                     std::uint32_t source_format) {
  return FindRowKernelIn(kAvx512Kernels, op, destination_format, source_format);
}

}  // namespace kve
