// The AVX2 row kernels: eight 32-bit pixels per 32-byte step for the kernels that every frame
// runs most (drawing with alpha, with and without a transparency level). They compute what the
// scalar kernels compute, in the same 16-bit lanes as the SSE2 build, twice as wide, and find
// the weights of a 32-bit destination as the SSE2 build explains, without integer division.
// Groups of eight fully transparent source pixels are skipped and groups of fully opaque ones
// copied. The last pixels of a row go through the same step in a small buffer.
//
// Only code compiled for AVX2 is in this file, every function with its own target attribute and
// internal linkage, so that nothing of it can stand in for code of the other builds; the
// dispatcher calls it only where the processor runs AVX2.
#include <immintrin.h>

#include <cstring>

#include "graphics/compose_kernels.h"

#define KVE_AVX2 __attribute__((target("avx2")))

namespace kve {
namespace {

using Row = std::uint8_t*;
using SourceRow = const std::uint8_t*;

KVE_AVX2 inline __m256i Load8(SourceRow p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
KVE_AVX2 inline void Store8(Row p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// True when every lane of a comparison mask is set.
KVE_AVX2 inline bool AllLanes(__m256i mask) { return _mm256_movemask_epi8(mask) == -1; }

// d + ((s - d) x f) >> 7 in every 16-bit lane.
KVE_AVX2 inline __m256i Lerp7(__m256i d, __m256i s, __m256i f) {
  return _mm256_add_epi16(d, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(s, d), f), 7));
}

// The alpha lane of each pixel copied to its three colour lanes; 0 in the alpha lanes.
KVE_AVX2 inline __m256i SpreadAlpha(__m256i pixels16) {
  const __m256i spread = _mm256_shufflehi_epi16(
      _mm256_shufflelo_epi16(pixels16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  return _mm256_and_si256(spread, _mm256_set1_epi64x(0x0000FFFFFFFFFFFFll));
}

// Runs step(d, s) over eight pixels at a time; the last few go through small buffers that hold
// transparent source pixels beyond the row, so that they take the same step.
template <typename Step>
KVE_AVX2 inline void ForEightPixels(Row d, SourceRow s, std::uint32_t width, Step step) {
  std::uint32_t x = 0;
  for (; x + 8 <= width; x += 8) step(d + 4 * x, s + 4 * x);
  if (x < width) {
    alignas(32) std::uint8_t source[32] = {};
    alignas(32) std::uint8_t destination[32] = {};
    const std::size_t bytes = std::size_t{width - x} * 4;
    std::memcpy(source, s + 4 * x, bytes);
    std::memcpy(destination, d + 4 * x, bytes);
    step(destination, source);
    std::memcpy(d + 4 * x, destination, bytes);
  }
}

// --- op 0, 32 onto 24 bits -----------------------------------------------------------------
// Factor (a >> 1) with 127 raised to 128, so that alphas 254 and 255 copy the colour.
KVE_AVX2 inline __m256i AlphaLevelFactors(__m256i source16) {
  const __m256i half = SpreadAlpha(_mm256_srli_epi16(source16, 1));
  return _mm256_sub_epi16(half, _mm256_cmpeq_epi16(half, _mm256_set1_epi16(127)));
}

struct DrawOnto24Step {
  KVE_AVX2 void operator()(Row d, SourceRow s) const {
    const __m256i sv = Load8(s);
    // Alphas 0 and 1 change nothing.
    if (AllLanes(_mm256_cmpeq_epi32(_mm256_srli_epi32(sv, 25), _mm256_setzero_si256()))) return;
    const __m256i dv = Load8(d);
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    // Alphas 254 and 255 take the colour as it is; the fourth byte stays.
    if (AllLanes(_mm256_cmpeq_epi32(_mm256_srli_epi32(sv, 25), _mm256_set1_epi32(127)))) {
      Store8(d, _mm256_blendv_epi8(dv, sv, colour));
      return;
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i s_low = _mm256_unpacklo_epi8(sv, zero);
    const __m256i s_high = _mm256_unpackhi_epi8(sv, zero);
    const __m256i low = Lerp7(_mm256_unpacklo_epi8(dv, zero), s_low, AlphaLevelFactors(s_low));
    const __m256i high = Lerp7(_mm256_unpackhi_epi8(dv, zero), s_high, AlphaLevelFactors(s_high));
    Store8(d, _mm256_packus_epi16(low, high));
  }
};

KVE_AVX2 void Draw32To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t) {
  ForEightPixels(d, s, width, DrawOnto24Step{});
}

// --- op 0, 32 onto 32 bits -----------------------------------------------------------------
// Weights as two vectors of 32-bit lanes, one pixel each: the source's in the low half of a lane
// and the destination's above it, each with the colour weight in the low 16 bits and the alpha
// weight in the high 16 bits. The alpha weights 256 and 256 - a make the alpha lane
// (256 a + da (256 - a)) >> 8 = w >> 8, the result's alpha, which stays below 2^16.
struct OverWeights {
  __m256i source;
  __m256i destination;
};

// Onto an opaque destination ws = a and wd = 255 - a; else ws comes from one exact
// single-precision division (see the SSE2 build) and wd is 256 - ws or 255 - ws.
KVE_AVX2 inline OverWeights OverWeights8(__m256i a, __m256i dv) {
  const __m256i da = _mm256_srli_epi32(dv, 24);
  const __m256i all = _mm256_set1_epi32(255);
  const __m256i inverse = _mm256_sub_epi32(_mm256_set1_epi32(256), a);
  const __m256i alpha_weights = _mm256_slli_epi32(inverse, 16);
  const __m256i source_alpha_weight = _mm256_set1_epi32(256 << 16);
  if (AllLanes(_mm256_cmpeq_epi32(da, all))) {
    return {_mm256_or_si256(a, source_alpha_weight),
            _mm256_or_si256(_mm256_sub_epi32(all, a), alpha_weights)};
  }
  // da x (256 - a) fits the low 16 bits of each lane; the high halves are 0.
  const __m256i w = _mm256_add_epi32(_mm256_slli_epi32(a, 8), _mm256_mullo_epi16(da, inverse));
  const __m256 quotient =
      _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_slli_epi32(a, 16)), _mm256_cvtepi32_ps(w));
  const __m256i ws = _mm256_cvttps_epi32(quotient);
  // The rounded quotient is a whole number exactly when the division is even.
  const __m256i even = _mm256_castps_si256(_mm256_cmp_ps(
      quotient, _mm256_round_ps(quotient, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), _CMP_EQ_OQ));
  const __m256i wd = _mm256_sub_epi32(_mm256_sub_epi32(all, ws), even);
  return {_mm256_or_si256(ws, source_alpha_weight), _mm256_or_si256(wd, alpha_weights)};
}

// (s x ws + d x wd) >> 8 in every lane of two pixels per 128-bit half, whose weights lie in
// 32-bit lanes `first` and `first` + 1 of each half: colour lanes take bytes 0-1 of their
// pixel's weights, the alpha lane bytes 2-3.
KVE_AVX2 inline __m256i WeighPixels(__m256i s16, __m256i d16, const OverWeights& weights,
                                    char first) {
  const char a = static_cast<char>(4 * first);
  const char b = static_cast<char>(a + 4);
  const __m256i picks = _mm256_setr_epi8(
      a, a + 1, a, a + 1, a, a + 1, a + 2, a + 3, b, b + 1, b, b + 1, b, b + 1, b + 2, b + 3,  //
      a, a + 1, a, a + 1, a, a + 1, a + 2, a + 3, b, b + 1, b, b + 1, b, b + 1, b + 2, b + 3);
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(s16, _mm256_shuffle_epi8(weights.source, picks)),
                       _mm256_mullo_epi16(d16, _mm256_shuffle_epi8(weights.destination, picks))),
      8);
}

struct DrawOnto32Step {
  KVE_AVX2 void operator()(Row d, SourceRow s) const {
    const __m256i sv = Load8(s);
    const __m256i source_alpha = _mm256_srli_epi32(sv, 24);
    // Alphas 1 to 254 are blended; 0 leaves the pixel and 255 copies it.
    const __m256i below = _mm256_sub_epi32(source_alpha, _mm256_set1_epi32(1));
    const bool all_blended =
        AllLanes(_mm256_cmpeq_epi32(_mm256_min_epu32(below, _mm256_set1_epi32(253)), below));
    const __m256i keep = _mm256_cmpeq_epi32(source_alpha, _mm256_setzero_si256());
    const __m256i copy = _mm256_cmpeq_epi32(source_alpha, _mm256_set1_epi32(255));
    if (!all_blended) {
      if (AllLanes(keep)) return;
      if (AllLanes(copy)) {
        Store8(d, sv);
        return;
      }
    }
    const __m256i dv = Load8(d);
    const OverWeights weights = OverWeights8(source_alpha, dv);
    // The low unpacked halves hold pixels 0-1 of each 128-bit half, the high ones pixels 2-3.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low =
        WeighPixels(_mm256_unpacklo_epi8(sv, zero), _mm256_unpacklo_epi8(dv, zero), weights, 0);
    const __m256i high =
        WeighPixels(_mm256_unpackhi_epi8(sv, zero), _mm256_unpackhi_epi8(dv, zero), weights, 2);
    __m256i out = _mm256_packus_epi16(low, high);
    // The weights do not serve alphas 0 and 255.
    if (!all_blended) out = _mm256_blendv_epi8(_mm256_blendv_epi8(out, dv, keep), sv, copy);
    Store8(d, out);
  }
};

KVE_AVX2 void Draw32To32(Row d, SourceRow s, std::uint32_t width, std::uint32_t) {
  ForEightPixels(d, s, width, DrawOnto32Step{});
}

// --- op 1, 32 onto 24 bits (1 <= L <= 255) ---------------------------------------------------
struct TransparentOnto24Step {
  __m256i keep;  // 256 - L in every lane

  KVE_AVX2 void operator()(Row d, SourceRow s) const {
    const __m256i sv = Load8(s);
    if (AllLanes(_mm256_cmpeq_epi32(_mm256_srli_epi32(sv, 25), _mm256_setzero_si256()))) return;
    const __m256i dv = Load8(d);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i s_low = _mm256_unpacklo_epi8(sv, zero);
    const __m256i s_high = _mm256_unpackhi_epi8(sv, zero);
    // ((a >> 1) x (256 - L)) >> 8 stays below 2^15.
    const __m256i f_low =
        _mm256_srli_epi16(_mm256_mullo_epi16(SpreadAlpha(_mm256_srli_epi16(s_low, 1)), keep), 8);
    const __m256i f_high =
        _mm256_srli_epi16(_mm256_mullo_epi16(SpreadAlpha(_mm256_srli_epi16(s_high, 1)), keep), 8);
    const __m256i low = Lerp7(_mm256_unpacklo_epi8(dv, zero), s_low, f_low);
    const __m256i high = Lerp7(_mm256_unpackhi_epi8(dv, zero), s_high, f_high);
    Store8(d, _mm256_packus_epi16(low, high));
  }
};

KVE_AVX2 void Transparent32To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  ForEightPixels(d, s, width,
                 TransparentOnto24Step{_mm256_set1_epi16(static_cast<short>(256 - level))});
}

constexpr KernelEntry kAvx2Kernels[] = {
    {KernelOp::kDraw, 1, 2, Draw32To24},
    {KernelOp::kDraw, 2, 2, Draw32To32},
    {KernelOp::kTransparent, 1, 2, Transparent32To24},
};

}  // namespace

ComposeRowKernel FindAvx2RowKernel(KernelOp op, std::uint32_t destination_format,
                                   std::uint32_t source_format) {
  return FindRowKernelIn(kAvx2Kernels, op, destination_format, source_format);
}

}  // namespace kve
