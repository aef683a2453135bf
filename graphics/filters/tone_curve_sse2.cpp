// The SSE2 tone-curve blend rows: four pixels per step; the tint and the overlay in 16-bit lanes,
// the curve looked up pixel by pixel (one load per channel, OR-ed into a packed pixel).
#include "graphics/filters/tone_curve.h"
#include "graphics/kernels/lanes_sse2.h"

namespace kve {
namespace {

using namespace lanes;

struct Lanes {
  __m128i mono;        // mono colour channels
  __m128i mono_level;  // mono level >> 1 in the colour lanes
  __m128i overlay;     // overlay colour channels
  __m128i inverse_overlay;
  __m128i level;  // level >> 1 in the colour lanes
};

Lanes LanesOf(const ToneBlend& blend) {
  const int m = static_cast<int>(blend.mono_level >> 1);
  const int l = static_cast<int>(blend.level >> 1);
  const __m128i overlay = ColourLanes(blend.overlay_colour);
  return {ColourLanes(blend.mono_colour), ColourFactors(m, m), overlay,
          _mm_sub_epi16(_mm_set1_epi16(255), overlay), ColourFactors(l, l)};
}

// The tinted channels of a pair of pixels in 16-bit lanes.
inline __m128i Tint(__m128i pixels, const Lanes& lanes) {
  const __m128i parts = _mm_madd_epi16(pixels, _mm_set_epi16(0, 77, 151, 29, 0, 77, 151, 29));
  const __m128i grey = _mm_add_epi32(parts, _mm_shuffle_epi32(parts, _MM_SHUFFLE(2, 3, 0, 1)));
  const __m128i spread = _mm_shufflehi_epi16(_mm_shufflelo_epi16(grey, _MM_SHUFFLE(0, 0, 0, 0)),
                                             _MM_SHUFFLE(0, 0, 0, 0));
  return Lerp7(pixels, _mm_mulhi_epu16(spread, lanes.mono), lanes.mono_level);
}

// Overlay and level on a pair of curve values (fourth lanes: the source's fourth bytes).
inline __m128i Finish(__m128i v, const Lanes& lanes) {
  const __m128i low = _mm_srli_epi16(_mm_mullo_epi16(v, lanes.overlay), 7);
  const __m128i high = _mm_sub_epi16(
      _mm_set1_epi16(255),
      _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(_mm_set1_epi16(255), v), lanes.inverse_overlay),
                     7));
  const __m128i o = Select(_mm_cmpgt_epi16(v, _mm_set1_epi16(127)), high, low);
  return Lerp7(v, o, lanes.level);
}

template <bool kTransparentPairs>
void Blend(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, const ToneBlend& blend) {
  const Lanes lanes = LanesOf(blend);
  const ToneCurve& curve = *blend.curve;
  ForFourPixels<4, 4>(d, s, width, [&](std::uint8_t* out, const std::uint8_t* in) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i sv = Load16(in);
    alignas(16) std::uint16_t tinted[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(tinted), Tint(_mm_unpacklo_epi8(sv, zero), lanes));
    _mm_store_si128(reinterpret_cast<__m128i*>(tinted + 8),
                    Tint(_mm_unpackhi_epi8(sv, zero), lanes));
    alignas(16) std::uint32_t curved[4];
    for (int p = 0; p < 4; ++p) {
      const std::uint16_t* c = tinted + 4 * p;
      curved[p] = curve.blue[c[0]] | curve.green[c[1]] | curve.red[c[2]];
    }
    const __m128i alpha = _mm_and_si128(sv, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    const __m128i v = _mm_or_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(curved)), alpha);
    __m128i result = _mm_packus_epi16(Finish(_mm_unpacklo_epi8(v, zero), lanes),
                                      Finish(_mm_unpackhi_epi8(v, zero), lanes));
    if (kTransparentPairs) result = ClearTransparentPairs(result, sv);
    Store16(out, result);
  });
}

constexpr ToneBlendRows kRows{Blend<false>, Blend<true>};

}  // namespace

const ToneBlendRows& Sse2ToneBlendRows() { return kRows; }

}  // namespace kve
