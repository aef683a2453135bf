// The AVX-512 row kernels: sixteen 32-bit pixels per 64-byte step for drawing with alpha onto
// 32-bit destinations, the kernel whose weights need a division per pixel. They compute what
// the scalar kernels compute, in the 16-bit lanes of the AVX2 build, twice as wide; the last
// pixels of a row take the same step through masked loads and stores, whose lanes beyond the
// row read as transparent pixels and are never written.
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

constexpr KernelEntry kAvx512Kernels[] = {
    {KernelOp::kDraw, 2, 2, Draw32To32},
};

}  // namespace

ComposeRowKernel FindAvx512RowKernel(KernelOp op, std::uint32_t destination_format,
                                     std::uint32_t source_format) {
  return FindRowKernelIn(kAvx512Kernels, op, destination_format, source_format);
}

}  // namespace kve
