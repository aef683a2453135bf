// The SSE2 rows of compose ops 6-9: four pixels per step where the factors are shared, two per
// step where they follow each source alpha. Every product fits its 16-bit lane, so the rows
// give the scalar rows' bytes.
#include <algorithm>

#include "graphics/kernels/blend_ops.h"
#include "graphics/kernels/lanes_sse2.h"

namespace kve {
namespace {

using namespace lanes;

// Runs step(d, s, first alpha, second alpha) on pairs of 32-bit pixels widened to 16-bit lanes
// and the lone last pixel; pairs whose source alphas are both 0 are left.
template <typename Step>
void ForAlphaPairs(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, Step step) {
  std::uint32_t x = 0;
  for (; x + 2 <= width; x += 2, d += 8, s += 8) {
    if ((s[3] | s[7]) == 0) continue;
    Narrow2(d, step(Widen2(d), Widen2(s), s[3], s[7]));
  }
  if (x < width && s[3] != 0) Narrow1(d, step(Widen1(d), Widen1(s), s[3], 0));
}

// Runs step(d, s) on four pixels at a time as two halves of 16-bit lanes.
template <typename Step>
void ForFourPixelHalves(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, Step step) {
  ForFourPixels<4, 4>(d, s, width, [step](std::uint8_t* out, const std::uint8_t* in) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i dv = Load16(out);
    const __m128i sv = Load16(in);
    Store16(out, _mm_packus_epi16(step(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(sv, zero)),
                                  step(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(sv, zero))));
  });
}

// s' + d - ((s' x d) >> 8), saturated by the narrowing.
inline __m128i Screen(__m128i d, __m128i scaled) {
  return _mm_sub_epi16(_mm_add_epi16(scaled, d), _mm_srli_epi16(_mm_mullo_epi16(scaled, d), 8));
}

void Screen24From24(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width,
                    std::uint32_t level) {
  const __m128i l = _mm_set1_epi16(static_cast<short>(level));
  ForFourPixelHalves(d, s, width, [l](__m128i dv, __m128i sv) {
    return Screen(dv, _mm_srli_epi16(_mm_mullo_epi16(sv, l), 8));
  });
}

void Screen24From32(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width,
                    std::uint32_t level) {
  ForAlphaPairs(d, s, width, [level](__m128i dv, __m128i sv, int a0, int a1) {
    const __m128i t =
        ColourFactors(static_cast<int>((a0 * level) >> 8), static_cast<int>((a1 * level) >> 8));
    return Screen(dv, _mm_srli_epi16(_mm_mullo_epi16(sv, t), 8));
  });
}

// The keep factors 256 - ((a x L) >> 8) (or 256 - a at level 256) of four alphas in 32-bit
// lanes; (v x keep) >> 8 then fits the low 16-bit lane of each.
inline __m128i KeepFactors(__m128i alphas, std::uint32_t level) {
  const __m128i full = _mm_set1_epi32(256);
  if (level == 256) return _mm_sub_epi32(full, alphas);
  const __m128i taken =
      _mm_srli_epi32(_mm_mullo_epi16(alphas, _mm_set1_epi32(static_cast<int>(level))), 8);
  return _mm_sub_epi32(full, taken);
}
inline __m128i Kept(__m128i values, __m128i keep) {
  return _mm_srli_epi32(_mm_mullo_epi16(values, keep), 8);
}

// The lone last pixel of an odd row below level 256 takes its amount in one step.
int EraseLone(int v, int a, std::uint32_t level) {
  if (level == 256) return (v * (256 - a)) >> 8;
  return static_cast<int>((std::int64_t{65536 - a * static_cast<int>(level)} * v) >> 16);
}

std::uint32_t PairedWidth(std::uint32_t width) { return width % 2 == 1 ? width - 1 : width; }

void Erase8From32(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width,
                  std::uint32_t level) {
  ForFourPixels<1, 4>(d, s, PairedWidth(width), [level](std::uint8_t* out, const std::uint8_t* in) {
    const __m128i keep = KeepFactors(_mm_srli_epi32(Load16(in), 24), level);
    Store4(out, DwordsToBytes(Kept(BytesToDwords(Load4(out)), keep)));
  });
  if (width % 2 == 1) {
    const std::uint32_t x = width - 1;
    d[x] = static_cast<std::uint8_t>(EraseLone(d[x], s[4 * x + 3], level));
  }
}

void Erase32From32(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width,
                   std::uint32_t level) {
  const __m128i colour = _mm_set1_epi32(0xFFFFFF);
  ForFourPixels<4, 4>(d, s, PairedWidth(width), [&](std::uint8_t* out, const std::uint8_t* in) {
    const __m128i dv = Load16(out);
    const __m128i keep = KeepFactors(_mm_srli_epi32(Load16(in), 24), level);
    const __m128i alpha = Kept(_mm_srli_epi32(dv, 24), keep);
    Store16(out, _mm_or_si128(_mm_and_si128(dv, colour), _mm_slli_epi32(alpha, 24)));
  });
  if (width % 2 == 1) {
    std::uint8_t* p = d + 4 * (width - 1);
    p[3] = static_cast<std::uint8_t>(EraseLone(p[3], s[4 * (width - 1) + 3], level));
  }
}

void Erase24From32(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width,
                   std::uint32_t level) {
  ForAlphaPairs(d, s, width, [level](__m128i dv, __m128i, int a0, int a1) {
    const auto t0 = static_cast<short>(256 - ((a0 * level) >> 8));
    const auto t1 = static_cast<short>(256 - ((a1 * level) >> 8));
    return _mm_srli_epi16(_mm_mullo_epi16(dv, _mm_set_epi16(t1, t1, t1, t1, t0, t0, t0, t0)), 8);
  });
}

// The overlay formulas in every lane, keyed on key, saturated to 0..255.
inline __m128i Overlay(__m128i d, __m128i s, __m128i key) {
  const __m128i product = _mm_srli_epi16(_mm_mullo_epi16(s, d), 7);
  const __m128i upper = _mm_sub_epi16(
      _mm_sub_epi16(_mm_slli_epi16(_mm_add_epi16(s, d), 1), _mm_set1_epi16(255)), product);
  const __m128i r = Select(_mm_cmpgt_epi16(key, _mm_set1_epi16(127)), upper, product);
  return _mm_min_epi16(r, _mm_set1_epi16(255));
}

template <bool kKeyOnSource>
void Blend24From24(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width,
                   std::uint32_t level) {
  const __m128i l = _mm_set1_epi16(static_cast<short>(level << 4));
  const bool full = level == 256;
  ForFourPixelHalves(d, s, width, [l, full](__m128i dv, __m128i sv) {
    const __m128i r = Overlay(dv, sv, kKeyOnSource ? sv : dv);
    return full ? r : Lerp12(dv, r, l);
  });
}

template <bool kKeyOnSource>
void Blend24From32(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width,
                   std::uint32_t level) {
  ForAlphaPairs(d, s, width, [level](__m128i dv, __m128i sv, int a0, int a1) {
    const __m128i r = Overlay(dv, sv, kKeyOnSource ? sv : dv);
    return Lerp12(
        dv, r,
        ColourFactors(static_cast<int>((a0 * level) >> 4), static_cast<int>((a1 * level) >> 4)));
  });
}

constexpr BlendRows kRows{Screen24From24,       Screen24From32,      Erase8From32,
                          Erase32From32,        Erase24From32,       Blend24From24<false>,
                          Blend24From32<false>, Blend24From24<true>, Blend24From32<true>};

}  // namespace

const BlendRows& Sse2BlendRows() { return kRows; }

}  // namespace kve
