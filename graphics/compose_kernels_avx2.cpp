// The AVX2 row kernels: eight 32-bit pixels per 32-byte step for the kernels that every frame
// runs most (drawing with alpha, with and without a transparency level, and copying 32-bit
// pixels onto a 24-bit frame, as chip maps do). They compute what the scalar kernels compute,
// in the same 16-bit lanes as the SSE2 build, twice as wide, and find the weights of a 32-bit
// destination as the SSE2 build explains, without integer division.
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

// --- op 128, 32 onto 24 bits ---------------------------------------------------------------
// Each colour times its alpha factor; the fourth byte becomes 0.
struct ConvertOnto24Step {
  KVE_AVX2 void operator()(Row d, SourceRow s) const {
    const __m256i sv = Load8(s);
    if (AllLanes(_mm256_cmpeq_epi32(_mm256_srli_epi32(sv, 25), _mm256_set1_epi32(127)))) {
      Store8(d, _mm256_and_si256(sv, _mm256_set1_epi32(0x00FFFFFF)));
      return;
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i s_low = _mm256_unpacklo_epi8(sv, zero);
    const __m256i s_high = _mm256_unpackhi_epi8(sv, zero);
    const __m256i low = _mm256_srli_epi16(_mm256_mullo_epi16(s_low, AlphaLevelFactors(s_low)), 7);
    const __m256i high =
        _mm256_srli_epi16(_mm256_mullo_epi16(s_high, AlphaLevelFactors(s_high)), 7);
    Store8(d, _mm256_packus_epi16(low, high));
  }
};

KVE_AVX2 void Convert32To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t) {
  ForEightPixels(d, s, width, ConvertOnto24Step{});
}

// --- op 0, 32 onto 32 bits -----------------------------------------------------------------
// Weights as two vectors of 32-bit lanes, one pixel each: the source's and the destination's,
// each with the colour weight in the low 16 bits and the alpha weight in the high 16 bits. The
// alpha weights 256 and 256 - a make the alpha lane (256 a + da (256 - a)) >> 8 = w >> 8, the
// result's alpha, which stays below 2^16.
struct OverWeights {
  __m256i source;
  __m256i destination;
};

// ws = (big_s << 8) / w and wd = (v << 8) / w from one single-precision division (see the SSE2
// build). A divisor of 0 (where big_s is 0 too) counts as 1.
KVE_AVX2 inline void SplitWeights8(__m256i big_s, __m256i w, __m256i* ws, __m256i* wd) {
  const __m256 quotient = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_slli_epi32(big_s, 8)),
                                        _mm256_max_ps(_mm256_cvtepi32_ps(w), _mm256_set1_ps(1.0f)));
  *ws = _mm256_cvttps_epi32(quotient);
  *wd = _mm256_cvttps_epi32(_mm256_sub_ps(_mm256_set1_ps(256.0f), quotient));
}

// The weights of drawing, with alpha 0 weighed as ws = 0, wd = 256 (the pixel stays) and alpha
// 255 as ws = 256, wd = 0 (the pixel is copied). Onto an opaque destination ws = a and
// wd = 255 - a otherwise; else big_s = 256 a and v = da (256 - a), whose division gives alpha 0
// its weights by itself and alpha 255 wd = 0.
KVE_AVX2 inline OverWeights OverWeights8(__m256i a, __m256i dv, __m256i keep, __m256i copy) {
  const __m256i da = _mm256_srli_epi32(dv, 24);
  const __m256i all = _mm256_set1_epi32(255);
  const __m256i inverse = _mm256_sub_epi32(_mm256_set1_epi32(256), a);
  const __m256i alpha_weights = _mm256_slli_epi32(inverse, 16);
  const __m256i source_alpha_weight = _mm256_set1_epi32(256 << 16);
  if (AllLanes(_mm256_cmpeq_epi32(da, all))) {
    return {_mm256_or_si256(_mm256_sub_epi32(a, copy), source_alpha_weight),
            _mm256_or_si256(_mm256_sub_epi32(_mm256_sub_epi32(all, a), keep), alpha_weights)};
  }
  // da x (256 - a) fits the low 16 bits of each lane; the high halves are 0.
  const __m256i big_s = _mm256_slli_epi32(a, 8);
  const __m256i w = _mm256_add_epi32(big_s, _mm256_mullo_epi16(da, inverse));
  __m256i ws;
  __m256i wd;
  SplitWeights8(big_s, w, &ws, &wd);
  ws = _mm256_blendv_epi8(ws, _mm256_set1_epi32(256), copy);
  return {_mm256_or_si256(ws, source_alpha_weight), _mm256_or_si256(wd, alpha_weights)};
}

// (s x ws + d x wd) >> 8 in every byte of eight pixels. Blue and red are weighed in the low
// bytes of the 16-bit lanes, with the colour weights in both halves of the pixel's lane; green
// and the fourth byte in the high bytes, with the weights as they are (colour below, alpha
// above). Every sum stays below 2^16, so the high byte of a lane is the sum >> 8.
KVE_AVX2 inline __m256i WeighBytes(__m256i sv, __m256i dv, const OverWeights& weights) {
  const __m256i low_bytes = _mm256_set1_epi16(0x00FF);
  const __m256i colour_twice = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13,
                                                0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
  const __m256i blue_red = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(sv, low_bytes),
                                          _mm256_shuffle_epi8(weights.source, colour_twice)),
                       _mm256_mullo_epi16(_mm256_and_si256(dv, low_bytes),
                                          _mm256_shuffle_epi8(weights.destination, colour_twice))),
      8);
  const __m256i green_alpha =
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(sv, 8), weights.source),
                       _mm256_mullo_epi16(_mm256_srli_epi16(dv, 8), weights.destination));
  return _mm256_or_si256(blue_red, _mm256_andnot_si256(low_bytes, green_alpha));
}

struct DrawOnto32Step {
  KVE_AVX2 void operator()(Row d, SourceRow s) const {
    const __m256i sv = Load8(s);
    const __m256i a = _mm256_srli_epi32(sv, 24);
    const __m256i keep = _mm256_cmpeq_epi32(a, _mm256_setzero_si256());
    if (AllLanes(keep)) return;
    const __m256i copy = _mm256_cmpeq_epi32(a, _mm256_set1_epi32(255));
    if (AllLanes(copy)) {
      Store8(d, sv);
      return;
    }
    const __m256i dv = Load8(d);
    Store8(d, WeighBytes(sv, dv, OverWeights8(a, dv, keep, copy)));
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

// --- op 1, 32 onto 32 bits (1 <= L <= 255) ---------------------------------------------------
// big_s = a (256 - L), v = (da (65536 - big_s)) >> 8 (see the SSE2 build). A source alpha of 0
// gives ws = 0 and wd = 256, which leaves the pixel as it is.
struct TransparentOnto32Step {
  __m256i keep;  // 256 - L in every 32-bit lane

  KVE_AVX2 void operator()(Row d, SourceRow s) const {
    const __m256i sv = Load8(s);
    const __m256i a = _mm256_srli_epi32(sv, 24);
    if (AllLanes(_mm256_cmpeq_epi32(a, _mm256_setzero_si256()))) return;
    const __m256i dv = Load8(d);
    const __m256i da = _mm256_srli_epi32(dv, 24);
    // a x (256 - L) fits the low 16 bits of each lane; the high halves are 0.
    const __m256i big_s = _mm256_mullo_epi16(a, keep);
    const __m256i v = _mm256_srli_epi32(
        _mm256_mullo_epi32(da, _mm256_sub_epi32(_mm256_set1_epi32(65536), big_s)), 8);
    const __m256i w = _mm256_add_epi32(big_s, v);
    __m256i ws;
    __m256i wd;
    SplitWeights8(big_s, w, &ws, &wd);
    // The alpha weights are 0; the alpha w >> 8 goes in afterwards.
    Store8(d, _mm256_or_si256(WeighBytes(sv, dv, {ws, wd}),
                              _mm256_slli_epi32(_mm256_srli_epi32(w, 8), 24)));
  }
};

KVE_AVX2 void Transparent32To32(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  ForEightPixels(d, s, width,
                 TransparentOnto32Step{_mm256_set1_epi32(256 - static_cast<int>(level))});
}

constexpr KernelEntry kAvx2Kernels[] = {
    {KernelOp::kDraw, 1, 2, Draw32To24},
    {KernelOp::kConvert, 1, 2, Convert32To24},
    {KernelOp::kDraw, 2, 2, Draw32To32},
    {KernelOp::kTransparent, 1, 2, Transparent32To24},
    {KernelOp::kTransparent, 2, 2, Transparent32To32},
};

}  // namespace

ComposeRowKernel FindAvx2RowKernel(KernelOp op, std::uint32_t destination_format,
                                   std::uint32_t source_format) {
  return FindRowKernelIn(kAvx2Kernels, op, destination_format, source_format);
}

}  // namespace kve
