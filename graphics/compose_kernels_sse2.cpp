// The SSE2 row kernels: two 32-bit pixels per 16-byte step, widened to 16-bit lanes (blue,
// green, red, alpha of the first pixel, then of the second), and the odd last pixel through the
// same step (the hottest kernels take four pixels per loop as two such pairs). Products stay
// within 16 bits, or within the 24 exact bits of single-precision lanes, so every step is exact
// and the kernels give the pixels of the scalar kernels. Weights that need a division are found
// per pixel in integer arithmetic, which keeps the results exact where an estimated reciprocal
// would not be. 16-bit 5-5-5 pixels go eight to a register, each field in its own lanes.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "graphics/compose_kernels.h"
#include "graphics/image_library.h"

namespace kve {
namespace {

using Row = std::uint8_t*;
using SourceRow = const std::uint8_t*;

inline __m128i Widen2(SourceRow p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                           _mm_setzero_si128());
}
inline __m128i Widen1(SourceRow p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}
inline void Narrow2(Row p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
}
inline void Narrow1(Row p, __m128i v) {
  const std::int32_t out = _mm_cvtsi128_si32(_mm_packus_epi16(v, v));
  std::memcpy(p, &out, 4);
}

// Runs step(d, s) once on the last `bytes` bytes (below 16) of a row through 16-byte buffers, in
// which the source beyond the row is 0, so that they take the same step as the rest.
template <typename Step>
inline void StepLastBytes(Row d, SourceRow s, std::size_t bytes, Step step) {
  alignas(16) std::uint8_t source[16] = {};
  alignas(16) std::uint8_t destination[16] = {};
  std::memcpy(source, s, bytes);
  std::memcpy(destination, d, bytes);
  _mm_store_si128(reinterpret_cast<__m128i*>(destination),
                  step(_mm_load_si128(reinterpret_cast<const __m128i*>(destination)),
                       _mm_load_si128(reinterpret_cast<const __m128i*>(source))));
  std::memcpy(d, destination, bytes);
}

// The same factor in the three colour lanes of each pixel, 0 in the alpha lanes.
inline __m128i ColourFactors(int first, int second) {
  return _mm_set_epi16(0, static_cast<short>(second), static_cast<short>(second),
                       static_cast<short>(second), 0, static_cast<short>(first),
                       static_cast<short>(first), static_cast<short>(first));
}
inline __m128i AlphaLanes(int first, int second) {
  return _mm_set_epi16(static_cast<short>(second), 0, 0, 0, static_cast<short>(first), 0, 0, 0);
}

// The alpha-level factors of two source alphas, one table row half each.
inline __m128i AlphaLevelFactors(int first_alpha, int second_alpha) {
  const LevelRow* table = AlphaLevelTable();
  return _mm_unpacklo_epi64(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&table[first_alpha >> 1])),
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&table[second_alpha >> 1])));
}

// Walks a row in pairs and then the odd last pixel. step(d, s, first alpha, second alpha)
// returns the new pixels; a step sets *skip to leave the pair as it is.
template <typename Step>
inline void ForPixelPairs(Row d, SourceRow s, std::uint32_t width, Step step) {
  std::uint32_t x = 0;
  for (; x + 2 <= width; x += 2, d += 8, s += 8) {
    bool skip = false;
    const __m128i out = step(Widen2(d), Widen2(s), s[3], s[7], &skip);
    if (!skip) Narrow2(d, out);
  }
  if (x < width) {
    bool skip = false;
    const __m128i out = step(Widen1(d), Widen1(s), s[3], 0, &skip);
    if (!skip) Narrow1(d, out);
  }
}

// d + ((s - d) x f) >> 7 in every lane.
inline __m128i Lerp7(__m128i d, __m128i s, __m128i f) {
  return _mm_add_epi16(d, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(s, d), f), 7));
}

// (s x ws + d x wd) >> 16 for weights up to 65536, in single-precision lanes: every product
// and sum is an integer below 2^24, so the float arithmetic is exact and truncation floors.
inline __m128i Weighted16(__m128i d, __m128i s, const int (&ws)[2], const int (&wd)[2],
                          const int (&alpha)[2]) {
  const __m128i zero = _mm_setzero_si128();
  const __m128 scale = _mm_set1_ps(1.0f / 65536.0f);
  __m128i out[2];
  for (int i = 0; i < 2; ++i) {
    const __m128i s32 = i == 0 ? _mm_unpacklo_epi16(s, zero) : _mm_unpackhi_epi16(s, zero);
    const __m128i d32 = i == 0 ? _mm_unpacklo_epi16(d, zero) : _mm_unpackhi_epi16(d, zero);
    const __m128 sum =
        _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(s32), _mm_set1_ps(static_cast<float>(ws[i]))),
                   _mm_mul_ps(_mm_cvtepi32_ps(d32), _mm_set1_ps(static_cast<float>(wd[i]))));
    out[i] = _mm_cvttps_epi32(_mm_mul_ps(sum, scale));
  }
  const __m128i colour =
      _mm_and_si128(_mm_packs_epi32(out[0], out[1]), _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1));
  return _mm_or_si128(colour, AlphaLanes(alpha[0], alpha[1]));
}

// --- op 0 ---------------------------------------------------------------------------------
void OpaqueCopy24To32(Row d, SourceRow s, std::uint32_t width, std::uint32_t) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  std::uint32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), _mm_or_si128(v, opaque));
  }
  for (; x < width; ++x) {
    std::memcpy(d + 4 * x, s + 4 * x, 3);
    d[4 * x + 3] = 255;
  }
}

// The alpha-level factors computed in the lanes: (a >> 1) in the colour lanes, 127 raised to
// 128 so that alphas 254 and 255 copy; the alpha lanes get 0.
inline __m128i AlphaLevelFactorsOf(__m128i source16) {
  __m128i half = _mm_srli_epi16(source16, 1);
  half = _mm_shufflehi_epi16(_mm_shufflelo_epi16(half, _MM_SHUFFLE(3, 3, 3, 3)),
                             _MM_SHUFFLE(3, 3, 3, 3));
  half = _mm_sub_epi16(half, _mm_cmpeq_epi16(half, _mm_set1_epi16(127)));
  return _mm_and_si128(half, _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1));
}

// The frame's most common operation: four pixels per loop as two pairs, factors found without
// table loads, and groups of fully transparent source pixels skipped.
void Draw32To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t) {
  const __m128i zero = _mm_setzero_si128();
  std::uint32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(sv, 25), zero)) == 0xFFFF) continue;
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * x));
    const __m128i s_low = _mm_unpacklo_epi8(sv, zero);
    const __m128i s_high = _mm_unpackhi_epi8(sv, zero);
    const __m128i low = Lerp7(_mm_unpacklo_epi8(dv, zero), s_low, AlphaLevelFactorsOf(s_low));
    const __m128i high = Lerp7(_mm_unpackhi_epi8(dv, zero), s_high, AlphaLevelFactorsOf(s_high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), _mm_packus_epi16(low, high));
  }
  ForPixelPairs(d + 4 * x, s + 4 * x, width - x,
                [](__m128i dv, __m128i sv, int a0, int a1, bool* skip) {
                  *skip = a0 < 2 && a1 < 2;
                  return Lerp7(dv, sv, AlphaLevelFactors(a0, a1));
                });
}

// Drawing 32-bit pixels over 32-bit pixels weighs, per pixel of source alpha a over destination
// alpha da, the source by big_s and the destination by v, with w = big_s + v:
// ws = (big_s << 8) / w, wd = (v << 8) / w, and the result's alpha is w >> 8. Drawing has
// big_s = 256 a and v = da (256 - a); drawing at a level L has big_s = a (256 - L) and
// v = (da (65536 - big_s)) >> 8. Both keep w below 2^16 and big_s << 8 below 2^24. The
// quotient q = (big_s << 8) / w is found in single precision: numerator and divisor are
// integers below 2^24, and q is at least 1/w away from the next integer unless it is one, more
// than half a unit in the last place below 257, so the rounded quotient truncates to ws. The
// exact quotients add up to 256, and wd is 256 - q truncated (the tests compare every pair of
// alphas at every level with the integer division).
// Onto an opaque destination drawing gives ws = a and wd = 255 - a for every a (the remainders
// lie between 0 and 1/4), and alpha 255.
// Four pixels per step: weights in 32-bit lanes, ws | wd << 16 per pixel.
inline __m128i SplitWeights4(__m128i big_s, __m128i w) {
  const __m128 quotient = _mm_div_ps(_mm_cvtepi32_ps(_mm_slli_epi32(big_s, 8)), _mm_cvtepi32_ps(w));
  const __m128i ws = _mm_cvttps_epi32(quotient);
  const __m128i wd = _mm_cvttps_epi32(_mm_sub_ps(_mm_set1_ps(256.0f), quotient));
  return _mm_or_si128(ws, _mm_slli_epi32(wd, 16));
}

// (s x ws + d x wd) >> 8 in the colour bytes of four pixels, with their weights as
// SplitWeights4 gives them, and the alphas (in the fourth bytes, 0 elsewhere) put in.
inline __m128i WeighFour(__m128i dv, __m128i sv, __m128i weights, __m128i alpha) {
  const __m128i zero = _mm_setzero_si128();
  __m128i halves[2];
  for (int i = 0; i < 2; ++i) {
    // Lanes of pixel pair i: the source weight in every lane, the destination weight below.
    const __m128i pair =
        i == 0 ? _mm_unpacklo_epi32(weights, weights) : _mm_unpackhi_epi32(weights, weights);
    const __m128i ws = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pair, _MM_SHUFFLE(0, 0, 0, 0)),
                                           _MM_SHUFFLE(0, 0, 0, 0));
    const __m128i wd = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pair, _MM_SHUFFLE(1, 1, 1, 1)),
                                           _MM_SHUFFLE(1, 1, 1, 1));
    const __m128i s16 = i == 0 ? _mm_unpacklo_epi8(sv, zero) : _mm_unpackhi_epi8(sv, zero);
    const __m128i d16 = i == 0 ? _mm_unpacklo_epi8(dv, zero) : _mm_unpackhi_epi8(dv, zero);
    halves[i] =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s16, ws), _mm_mullo_epi16(d16, wd)), 8);
  }
  const __m128i alpha_byte = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  return _mm_or_si128(_mm_andnot_si128(alpha_byte, _mm_packus_epi16(halves[0], halves[1])), alpha);
}

// Four pixels per loop. Groups of fully transparent or fully opaque source pixels are skipped or
// copied; otherwise the pixels of source alpha 0 or 255 are put back after the blend.
inline __m128i DrawOver4(__m128i dv, __m128i sv) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_srli_epi32(sv, 24);
  const __m128i da = _mm_srli_epi32(dv, 24);
  const __m128i all = _mm_set1_epi32(255);
  __m128i blended;
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(da, all)) == 0xFFFF) {
    blended = WeighFour(dv, sv, _mm_or_si128(a, _mm_slli_epi32(_mm_sub_epi32(all, a), 16)),
                        _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  } else {
    // da x (256 - a) fits the low 16 bits of each lane; the high halves are 0.
    const __m128i big_s = _mm_slli_epi32(a, 8);
    const __m128i w =
        _mm_add_epi32(big_s, _mm_mullo_epi16(da, _mm_sub_epi32(_mm_set1_epi32(256), a)));
    blended = WeighFour(dv, sv, SplitWeights4(big_s, w), _mm_slli_epi32(_mm_srli_epi32(w, 8), 24));
  }
  const __m128i keep = _mm_cmpeq_epi32(a, zero);
  const __m128i copy = _mm_cmpeq_epi32(a, all);
  const __m128i out = _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, blended));
  return _mm_or_si128(_mm_and_si128(copy, sv), _mm_andnot_si128(copy, out));
}

void Draw32To32(Row d, SourceRow s, std::uint32_t width, std::uint32_t) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i opaque = _mm_set1_epi32(-1);
  std::uint32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
    const __m128i alpha = _mm_srai_epi32(sv, 24);  // 0 or -1 at the two ends
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) continue;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, opaque)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), sv);
      continue;
    }
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), DrawOver4(dv, sv));
  }
  if (x < width) StepLastBytes(d + 4 * x, s + 4 * x, std::size_t{width - x} * 4, DrawOver4);
}

// --- op 1 and op 240 ------------------------------------------------------------------------
// Four pixels per loop: an afterimage mixes every pixel of the frame.
void MixAllBytes32(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  const __m128i f = _mm_set1_epi16(static_cast<short>(level >> 1));
  const __m128i zero = _mm_setzero_si128();
  std::uint32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * x));
    const __m128i low = Lerp7(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero), f);
    const __m128i high = Lerp7(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero), f);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), _mm_packus_epi16(low, high));
  }
  ForPixelPairs(d + 4 * x, s + 4 * x, width - x,
                [f](__m128i dv, __m128i sv, int, int, bool*) { return Lerp7(sv, dv, f); });
}

void Transparent32To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  const int keep = 256 - static_cast<int>(level);
  auto step = [keep](__m128i dv, __m128i sv, int a0, int a1, bool* skip) {
    *skip = a0 < 2 && a1 < 2;
    return Lerp7(dv, sv, ColourFactors(((a0 >> 1) * keep) >> 8, ((a1 >> 1) * keep) >> 8));
  };
  if (!UsePrefetchPath()) return ForPixelPairs(d, s, width, step);
  // The same steps, with the rows fetched ahead in pieces of 16 pixels on processors where
  // that pays.
  constexpr std::uint32_t kPiece = 16;
  constexpr std::uint32_t kAhead = 256;
  for (std::uint32_t x = 0; x < width; x += kPiece) {
    if (x + kAhead / 4 < width) {
      _mm_prefetch(reinterpret_cast<const char*>(s + 4 * x + kAhead), _MM_HINT_NTA);
      _mm_prefetch(reinterpret_cast<const char*>(d + 4 * x + kAhead), _MM_HINT_T0);
    }
    ForPixelPairs(d + 4 * x, s + 4 * x, std::min(kPiece, width - x), step);
  }
}

// Drawing at a level weighs as drawing does (see above). A source alpha of 0 leaves the pixel.
inline __m128i TransparentOver4(__m128i dv, __m128i sv, __m128i keep) {
  const __m128i a = _mm_srli_epi32(sv, 24);
  const __m128i da = _mm_srli_epi32(dv, 24);
  // a x (256 - L) fits the low 16 bits of each lane, and da x (65536 - big_s) is put together
  // from the low and high halves of its 16-bit products (exact where a is not 0).
  const __m128i big_s = _mm_mullo_epi16(a, keep);
  const __m128i rest = _mm_sub_epi32(_mm_set1_epi32(65536), big_s);
  const __m128i v = _mm_or_si128(_mm_slli_epi32(_mm_mulhi_epu16(da, rest), 8),
                                 _mm_srli_epi32(_mm_mullo_epi16(da, rest), 8));
  const __m128i w = _mm_add_epi32(big_s, v);
  const __m128i transparent = _mm_cmpeq_epi32(a, _mm_setzero_si128());
  // Transparent pixels keep the destination; their divisor is only kept from being 0.
  const __m128i divisor = _mm_or_si128(w, _mm_and_si128(transparent, _mm_set1_epi32(1)));
  const __m128i blended =
      WeighFour(dv, sv, SplitWeights4(big_s, divisor), _mm_slli_epi32(_mm_srli_epi32(w, 8), 24));
  return _mm_or_si128(_mm_and_si128(transparent, dv), _mm_andnot_si128(transparent, blended));
}

void Transparent32To32(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  const __m128i keep = _mm_set1_epi32(256 - static_cast<int>(level));
  const auto step = [keep](__m128i dv, __m128i sv) { return TransparentOver4(dv, sv, keep); };
  std::uint32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(sv, 24), _mm_setzero_si128())) == 0xFFFF)
      continue;
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), step(dv, sv));
  }
  if (x < width) StepLastBytes(d + 4 * x, s + 4 * x, std::size_t{width - x} * 4, step);
}

void Transparent24To32(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  const std::int64_t big_s = 255 * (256 - std::int64_t{level});
  ForPixelPairs(d, s, width, [big_s](__m128i dv, __m128i sv, int, int, bool*) {
    const int das[2] = {_mm_extract_epi16(dv, 3), _mm_extract_epi16(dv, 7)};
    int ws[2], wd[2], alpha[2];
    for (int i = 0; i < 2; ++i) {
      const std::int64_t v = (das[i] * (65536 - big_s)) >> 8;
      const std::int64_t w = big_s + v;
      ws[i] = static_cast<int>((big_s << 16) / w);
      wd[i] = static_cast<int>((v << 16) / w);
      alpha[i] = static_cast<int>(w >> 8);
    }
    return Weighted16(dv, sv, ws, wd, alpha);
  });
}

// --- op 2 ----------------------------------------------------------------------------------
template <bool kAlpha>
void Add24(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  const int l = static_cast<int>(level);
  auto step = [l](__m128i dv, __m128i sv, SourceRow p, int count) {
    const int l0 = (p[0] + p[1] + p[2]) != 0 ? l : 0;
    const int l1 = count == 2 && (p[4] + p[5] + p[6]) != 0 ? l : 0;
    __m128i out = _mm_add_epi16(dv, _mm_srli_epi16(_mm_mullo_epi16(sv, ColourFactors(l0, l1)), 8));
    if (kAlpha) out = _mm_add_epi16(out, AlphaLanes(l0, l1));
    return out;
  };
  std::uint32_t x = 0;
  for (; x + 2 <= width; x += 2)
    Narrow2(d + 4 * x, step(Widen2(d + 4 * x), Widen2(s + 4 * x), s + 4 * x, 2));
  if (x < width) Narrow1(d + 4 * x, step(Widen1(d + 4 * x), Widen1(s + 4 * x), s + 4 * x, 1));
}

template <bool kAlpha>
void Add32(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  ForPixelPairs(d, s, width, [level](__m128i dv, __m128i sv, int a0, int a1, bool* skip) {
    const int alpha_factor = kAlpha ? static_cast<int>(level >> 1) : 0;
    *skip = a0 == 0 && a1 == 0;
    const int f0 = static_cast<int>(((a0 >> 1) * level) >> 8);
    const int f1 = static_cast<int>(((a1 >> 1) * level) >> 8);
    // The alpha lane adds (a x (L >> 1)) >> 7, the colour lanes (s x f) >> 7.
    const __m128i f = _mm_or_si128(ColourFactors(f0, f1), AlphaLanes(alpha_factor, alpha_factor));
    return _mm_add_epi16(dv, _mm_srli_epi16(_mm_mullo_epi16(sv, f), 7));
  });
}

void AddAllChannels32(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  const __m128i f = _mm_set1_epi16(static_cast<short>(level));
  ForPixelPairs(d, s, width, [f](__m128i dv, __m128i sv, int a0, int a1, bool* skip) {
    *skip = a0 == 0 && a1 == 0;
    return _mm_add_epi16(dv, _mm_srli_epi16(_mm_mullo_epi16(sv, f), 8));
  });
}

// --- op 3 ----------------------------------------------------------------------------------
void Subtract32To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  ForPixelPairs(d, s, width, [level](__m128i dv, __m128i sv, int a0, int a1, bool* skip) {
    *skip = a0 < 2 && a1 < 2;
    const __m128i f = ColourFactors(static_cast<int>(((a0 >> 1) * level) >> 8),
                                    static_cast<int>(((a1 >> 1) * level) >> 8));
    return _mm_subs_epu16(dv, _mm_srli_epi16(_mm_mullo_epi16(sv, f), 7));
  });
}

// --- op 4 ----------------------------------------------------------------------------------
void Multiply24To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  const int half = static_cast<int>(level >> 1);
  const __m128i f = ColourFactors(half, half);
  const __m128i bias = _mm_set1_epi16(256);
  ForPixelPairs(d, s, width, [f, bias](__m128i dv, __m128i sv, int, int, bool*) {
    const __m128i p = _mm_mullo_epi16(_mm_sub_epi16(sv, bias), f);
    return _mm_add_epi16(dv, _mm_mulhi_epi16(p, _mm_add_epi16(dv, dv)));
  });
}

inline __m128i MultiplyDown(__m128i dv, __m128i sv) {
  return _mm_srli_epi16(_mm_mullo_epi16(sv, dv), 8);
}

void Multiply24To32(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  const int half = static_cast<int>(level >> 1);
  const __m128i f = ColourFactors(half, half);
  ForPixelPairs(d, s, width, [f](__m128i dv, __m128i sv, int, int, bool*) {
    return Lerp7(dv, MultiplyDown(dv, sv), f);
  });
}

void Multiply32To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  ForPixelPairs(d, s, width, [level](__m128i dv, __m128i sv, int a0, int a1, bool* skip) {
    *skip = a0 < 2 && a1 < 2;
    const __m128i f = ColourFactors(static_cast<int>(((a0 >> 1) * level) >> 8),
                                    static_cast<int>(((a1 >> 1) * level) >> 8));
    return Lerp7(dv, MultiplyDown(dv, sv), f);
  });
}

// --- op 5 ----------------------------------------------------------------------------------
void FadeBlack24To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  const int keep = 256 - static_cast<int>(level);
  const __m128i f = ColourFactors(keep, keep);
  ForPixelPairs(d, s, width, [f](__m128i, __m128i sv, int, int, bool*) {
    return _mm_srli_epi16(_mm_mullo_epi16(sv, f), 8);
  });
}

void FadeBlack32To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  const int keep = 256 - static_cast<int>(level);
  const __m128i k = ColourFactors(keep, keep);
  ForPixelPairs(d, s, width, [k](__m128i dv, __m128i sv, int a0, int a1, bool* skip) {
    *skip = a0 < 2 && a1 < 2;
    const __m128i faded = _mm_srli_epi16(_mm_mullo_epi16(sv, k), 8);
    return Lerp7(dv, faded, AlphaLevelFactors(a0, a1));
  });
}

void FadeBlack32To32(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  const std::int64_t keep = 256 - std::int64_t{level};
  ForPixelPairs(d, s, width, [keep](__m128i dv, __m128i sv, int a0, int a1, bool* skip) {
    const int as[2] = {a0, a1};
    const int das[2] = {_mm_extract_epi16(dv, 3), _mm_extract_epi16(dv, 7)};
    *skip = a0 == 0 && a1 == 0;
    int ws[2], wd[2], alpha[2];
    for (int i = 0; i < 2; ++i) {
      if (as[i] == 0) {
        ws[i] = 0, wd[i] = 65536, alpha[i] = das[i];
        continue;
      }
      const std::int64_t v = std::int64_t{256 - as[i]} * das[i];
      const std::int64_t w = 256 * std::int64_t{as[i]} + v;
      wd[i] = static_cast<int>((v << 16) / w);
      ws[i] = static_cast<int>(((as[i] * keep) << 16) / w);
      alpha[i] = static_cast<int>(w >> 8);
    }
    return Weighted16(dv, sv, ws, wd, alpha);
  });
}

// --- op 64 ---------------------------------------------------------------------------------
// Clears the destination pixels that keep[] picks, four at a time.
template <typename Pick>
inline void ClearPicked(Row d, SourceRow s, std::uint32_t width, Pick pick) {
  std::uint32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), _mm_andnot_si128(pick(sv), dv));
  }
  for (; x < width; ++x) {
    std::int32_t v;
    std::memcpy(&v, s + 4 * x, 4);
    if (_mm_cvtsi128_si32(pick(_mm_cvtsi32_si128(v))) != 0) std::memset(d + 4 * x, 0, 4);
  }
}

void PunchOut24(Row d, SourceRow s, std::uint32_t width, std::uint32_t) {
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  ClearPicked(d, s, width, [colour](__m128i sv) {
    const __m128i black = _mm_cmpeq_epi32(_mm_and_si128(sv, colour), _mm_setzero_si128());
    return _mm_xor_si128(black, _mm_set1_epi32(-1));
  });
}

void PunchOut32(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  // Alpha >= 1, or alpha = 255 at level 0, compared on the alpha byte shifted down.
  const __m128i below = _mm_set1_epi32(level != 0 ? 0 : 254);
  ClearPicked(d, s, width,
              [below](__m128i sv) { return _mm_cmpgt_epi32(_mm_srli_epi32(sv, 24), below); });
}

// --- op 128 --------------------------------------------------------------------------------
// Four pixels per loop with the factors found in the lanes; groups of alphas 254 and 255 keep
// their colour as it is.
void Convert32To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t) {
  const __m128i zero = _mm_setzero_si128();
  std::uint32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
    __m128i out;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(sv, 25), _mm_set1_epi32(127))) == 0xFFFF) {
      out = _mm_and_si128(sv, _mm_set1_epi32(0x00FFFFFF));
    } else {
      const __m128i s_low = _mm_unpacklo_epi8(sv, zero);
      const __m128i s_high = _mm_unpackhi_epi8(sv, zero);
      out =
          _mm_packus_epi16(_mm_srli_epi16(_mm_mullo_epi16(s_low, AlphaLevelFactorsOf(s_low)), 7),
                           _mm_srli_epi16(_mm_mullo_epi16(s_high, AlphaLevelFactorsOf(s_high)), 7));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), out);
  }
  ForPixelPairs(d + 4 * x, s + 4 * x, width - x, [](__m128i, __m128i sv, int a0, int a1, bool*) {
    return _mm_srli_epi16(_mm_mullo_epi16(sv, AlphaLevelFactors(a0, a1)), 7);
  });
}

// --- 16-bit 5-5-5 pixels, eight per step ---------------------------------------------------
// Runs step(d, s) over eight pixels at a time; the last few go through a small buffer so that
// they take the same step.
template <typename Step>
inline void For555Groups(Row d, SourceRow s, std::uint32_t width, Step step) {
  std::uint32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * x));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * x), step(dv, sv));
  }
  if (x < width) StepLastBytes(d + 2 * x, s + 2 * x, std::size_t{width - x} * 2, step);
}

inline __m128i Field(__m128i v, int shift) {
  return _mm_and_si128(_mm_srli_epi16(v, shift), _mm_set1_epi16(31));
}
inline __m128i Join555(__m128i blue, __m128i green, __m128i red) {
  return _mm_or_si128(blue, _mm_or_si128(_mm_slli_epi16(green, 5), _mm_slli_epi16(red, 10)));
}
// Keeps d where the source is the transparent key 0.
inline __m128i KeepWhereKey(__m128i d, __m128i s, __m128i out) {
  const __m128i key = _mm_cmpeq_epi16(s, _mm_setzero_si128());
  return _mm_or_si128(_mm_and_si128(key, d), _mm_andnot_si128(key, out));
}
// ((s_f x (256 - L) + d_f x L) >> 8) per field.
inline __m128i Mix555Vector(__m128i d, __m128i s, __m128i keep, __m128i level) {
  __m128i field[3];
  for (int i = 0; i < 3; ++i) {
    field[i] = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(Field(s, 5 * i), keep),
                                            _mm_mullo_epi16(Field(d, 5 * i), level)),
                              8);
  }
  return Join555(field[0], field[1], field[2]);
}

void Draw555(Row d, SourceRow s, std::uint32_t width, std::uint32_t) {
  For555Groups(d, s, width, [](__m128i dv, __m128i sv) { return KeepWhereKey(dv, sv, sv); });
}

void Transparent555(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  const __m128i keep = _mm_set1_epi16(static_cast<short>(256 - level));
  const __m128i l = _mm_set1_epi16(static_cast<short>(level));
  For555Groups(d, s, width, [keep, l](__m128i dv, __m128i sv) {
    return KeepWhereKey(dv, sv, Mix555Vector(dv, sv, keep, l));
  });
}

void Mix555Row(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  const __m128i keep = _mm_set1_epi16(static_cast<short>(256 - level));
  const __m128i l = _mm_set1_epi16(static_cast<short>(level));
  For555Groups(d, s, width,
               [keep, l](__m128i dv, __m128i sv) { return Mix555Vector(dv, sv, keep, l); });
}

// Per field min(31, ((s_f x L) >> 8) + d_f), which is what the sum in place gives.
void Add555(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  const __m128i l = _mm_set1_epi16(static_cast<short>(level));
  const __m128i top = _mm_set1_epi16(31);
  For555Groups(d, s, width, [l, top](__m128i dv, __m128i sv) {
    __m128i field[3];
    for (int i = 0; i < 3; ++i) {
      const __m128i sum =
          _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(Field(sv, 5 * i), l), 8), Field(dv, 5 * i));
      // min(sum, 31) for values below 2^15.
      const __m128i over = _mm_cmpgt_epi16(sum, top);
      field[i] = _mm_or_si128(_mm_and_si128(over, top), _mm_andnot_si128(over, sum));
    }
    return KeepWhereKey(dv, sv, Join555(field[0], field[1], field[2]));
  });
}

void PunchOut555(Row d, SourceRow s, std::uint32_t width, std::uint32_t) {
  For555Groups(d, s, width,
               [](__m128i dv, __m128i sv) { return KeepWhereKey(dv, sv, _mm_setzero_si128()); });
}

// --- 8-bit pixels, sixteen per step ------------------------------------------------------
// m = ((d x s + 1) x 257) >> 16 and d + (((m - d) x L) >> 8), the last written as
// d - ceil((d - m) x L / 256) since m <= d, so that every value fits an unsigned 16-bit lane.
inline __m128i Multiply8Lanes(__m128i d, __m128i s, __m128i level) {
  const __m128i m =
      _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(d, s), _mm_set1_epi16(1)), _mm_set1_epi16(257));
  const __m128i drop = _mm_srli_epi16(
      _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(d, m), level), _mm_set1_epi16(255)), 8);
  return _mm_sub_epi16(d, drop);
}

void Multiply8(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  const __m128i l = _mm_set1_epi16(static_cast<short>(level));
  const __m128i zero = _mm_setzero_si128();
  auto step = [l, zero](__m128i dv, __m128i sv) {
    const __m128i low = Multiply8Lanes(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(sv, zero), l);
    const __m128i high =
        Multiply8Lanes(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(sv, zero), l);
    return _mm_packus_epi16(low, high);
  };
  std::uint32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), step(dv, sv));
  }
  if (x < width) StepLastBytes(d + x, s + x, width - x, step);
}

constexpr KernelEntry kSse2Kernels[] = {
    {KernelOp::kDraw, 0, 0, Draw555},
    {KernelOp::kTransparent, 0, 0, Transparent555},
    {KernelOp::kAdd, 0, 0, Add555},
    {KernelOp::kPunchOut, 0, 0, PunchOut555},
    {KernelOp::kMix, 0, 0, Mix555Row},
    {KernelOp::kDraw, 2, 1, OpaqueCopy24To32},
    {KernelOp::kDraw, 1, 2, Draw32To24},
    {KernelOp::kDraw, 2, 2, Draw32To32},
    {KernelOp::kTransparent, 1, 1, MixAllBytes32},
    {KernelOp::kTransparent, 2, 1, Transparent24To32},
    {KernelOp::kTransparent, 1, 2, Transparent32To24},
    {KernelOp::kTransparent, 2, 2, Transparent32To32},
    {KernelOp::kAdd, 1, 1, Add24<false>},
    {KernelOp::kAdd, 2, 1, Add24<true>},
    {KernelOp::kAdd, 1, 2, Add32<false>},
    {KernelOp::kAdd, 2, 2, Add32<true>},
    {KernelOp::kAddAllChannels, 2, 2, AddAllChannels32},
    {KernelOp::kSubtract, 1, 2, Subtract32To24},
    {KernelOp::kMultiply, 1, 1, Multiply24To24},
    {KernelOp::kMultiply, 2, 1, Multiply24To32},
    {KernelOp::kMultiply, 1, 2, Multiply32To24},
    {KernelOp::kMultiply, 3, 3, Multiply8},
    {KernelOp::kFadeBlack, 1, 1, FadeBlack24To24},
    {KernelOp::kFadeBlack, 1, 2, FadeBlack32To24},
    {KernelOp::kFadeBlack, 2, 2, FadeBlack32To32},
    {KernelOp::kPunchOut, 1, 1, PunchOut24},
    {KernelOp::kPunchOut, 2, 1, PunchOut24},
    {KernelOp::kPunchOut, 1, 2, PunchOut32},
    {KernelOp::kPunchOut, 2, 2, PunchOut32},
    {KernelOp::kConvert, 2, 1, OpaqueCopy24To32},
    {KernelOp::kConvert, 1, 2, Convert32To24},
    {KernelOp::kMix, 1, 1, MixAllBytes32},
    {KernelOp::kMix, 2, 1, MixAllBytes32},
    {KernelOp::kMix, 1, 2, MixAllBytes32},
    {KernelOp::kMix, 2, 2, MixAllBytes32},
};

}  // namespace

ComposeRowKernel FindSse2RowKernel(KernelOp op, std::uint32_t destination_format,
                                   std::uint32_t source_format) {
  return FindRowKernelIn(kSse2Kernels, op, destination_format, source_format);
}

void CrossFadeRowSse2(std::uint32_t format, std::uint8_t* d, const std::uint8_t* a,
                      const std::uint8_t* b, std::uint32_t width, std::uint32_t level) {
  const int l = static_cast<int>(level);
  if (format == kPixel24) {
    // ((b - a) << 4) x (L << 4) >> 16 is floor((b - a) x L / 256) in 16-bit lanes.
    const __m128i f = _mm_set1_epi16(static_cast<short>(l << 4));
    std::uint32_t x = 0;
    for (; x + 2 <= width; x += 2) {
      const __m128i av = Widen2(a + 4 * x);
      const __m128i diff = _mm_slli_epi16(_mm_sub_epi16(Widen2(b + 4 * x), av), 4);
      Narrow2(d + 4 * x, _mm_add_epi16(av, _mm_mulhi_epi16(diff, f)));
    }
    if (x < width) {
      const __m128i av = Widen1(a + 4 * x);
      const __m128i diff = _mm_slli_epi16(_mm_sub_epi16(Widen1(b + 4 * x), av), 4);
      Narrow1(d + 4 * x, _mm_add_epi16(av, _mm_mulhi_epi16(diff, f)));
    }
    return;
  }
  const __m128i colour_lanes = ColourFactors(0xFFFF, 0xFFFF);
  auto step = [l, colour_lanes](__m128i av, __m128i bv, const int(&alpha_a)[2],
                                const int(&alpha_b)[2]) {
    int t[2], alpha[2];
    for (int i = 0; i < 2; ++i) {
      const int weight_a = alpha_a[i] * (256 - l);
      const int w = weight_a + alpha_b[i] * l;
      t[i] = w == 0 ? 0 : (128 * weight_a) / w;
      alpha[i] = w >> 8;
    }
    const __m128i colour = Lerp7(bv, av, ColourFactors(t[0], t[1]));
    return _mm_or_si128(_mm_and_si128(colour, colour_lanes), AlphaLanes(alpha[0], alpha[1]));
  };
  std::uint32_t x = 0;
  for (; x + 2 <= width; x += 2) {
    const std::uint8_t* pa = a + 4 * x;
    const std::uint8_t* pb = b + 4 * x;
    const int alpha_a[2] = {pa[3], pa[7]};
    const int alpha_b[2] = {pb[3], pb[7]};
    Narrow2(d + 4 * x, step(Widen2(pa), Widen2(pb), alpha_a, alpha_b));
  }
  if (x < width) {
    const int alpha_a[2] = {a[4 * x + 3], 0};
    const int alpha_b[2] = {b[4 * x + 3], 0};
    Narrow1(d + 4 * x, step(Widen1(a + 4 * x), Widen1(b + 4 * x), alpha_a, alpha_b));
  }
}

}  // namespace kve
