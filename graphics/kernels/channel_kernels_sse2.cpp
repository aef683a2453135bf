// The SSE2 channel and mask rows, mostly four pixels per step in 32-bit lanes.
#include "graphics/kernels/channel_kernels.h"
#include "graphics/kernels/lanes_sse2.h"

namespace kve {
namespace {

using namespace lanes;

// 77 red + 151 green + 28 blue in each 32-bit lane (below 65536).
inline __m128i Grey(__m128i pixels) {
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i blue = _mm_and_si128(pixels, low);
  const __m128i green = _mm_and_si128(_mm_srli_epi32(pixels, 8), low);
  const __m128i red = _mm_and_si128(_mm_srli_epi32(pixels, 16), low);
  // The upper 16 bits of each lane are 0, so the pairwise add of madd returns just the one
  // product, in full 32 bits: 151 x 255 = 38505 would not fit a signed 16-bit lane.
  return _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(red, _mm_set1_epi32(77)),
                                     _mm_madd_epi16(green, _mm_set1_epi32(151))),
                       _mm_madd_epi16(blue, _mm_set1_epi32(28)));
}

void Luminance24(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width) {
  ForFourPixels<1, 4>(d, s, width, [](std::uint8_t* out, const std::uint8_t* in) {
    Store4(out, DwordsToBytes(_mm_srli_epi32(Grey(Load16(in)), 8)));
  });
}

// Grey reaches 65280, which a signed 16-bit multiply would read as negative, hence the unsigned
// one. Taking the high half drops 16 bits at once, just as the scalar row's single shift does.
void Luminance32(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width) {
  ForFourPixels<1, 4>(d, s, width, [](std::uint8_t* out, const std::uint8_t* in) {
    const __m128i pixels = Load16(in);
    // (grey x alpha) >> 16 is the high half of the unsigned 16-bit product; the upper halves
    // of the lanes are 0 on both sides.
    const __m128i scaled = _mm_mulhi_epu16(Grey(pixels), _mm_srli_epi32(pixels, 24));
    Store4(out, DwordsToBytes(scaled));
  });
}

// For a byte, 255 - v is the same as flipping its bits: 0x3C becomes 0xC3. Sixteen bytes go per
// step, and the second loop finishes the up to 15 that are left.
void Invert8(std::uint8_t* image, std::uint32_t width) {
  const __m128i ones = _mm_set1_epi8(-1);
  std::uint32_t x = 0;
  for (; x + 16 <= width; x += 16) Store16(image + x, _mm_xor_si128(Load16(image + x), ones));
  for (; x < width; ++x) image[x] = static_cast<std::uint8_t>(~image[x]);
}

void ChannelView(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, std::uint32_t view) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  // The fourth byte has to be copied into the three colour places, which a mask cannot do, so this
  // view has its own loop. An alpha of 0x80 becomes 0x80 | 0x8000 | 0x800000.
  if (view == 3) {
    ForFourPixels<4, 4>(d, s, width, [opaque](std::uint8_t* out, const std::uint8_t* in) {
      const __m128i a = _mm_srli_epi32(Load16(in), 24);
      const __m128i grey =
          _mm_or_si128(_mm_or_si128(a, _mm_slli_epi32(a, 8)), _mm_slli_epi32(a, 16));
      Store16(out, _mm_or_si128(grey, opaque));
    });
    return;
  }
  // Views 0 to 2 keep one byte where it stands: view 1 gives the mask 0xFF00. View 3 has to be
  // gone by now, as its mask would select the fourth byte without spreading it.
  const __m128i keep = _mm_set1_epi32(0xFF << (8 * view));
  ForFourPixels<4, 4>(d, s, width, [opaque, keep](std::uint8_t* out, const std::uint8_t* in) {
    Store16(out, _mm_or_si128(_mm_and_si128(Load16(in), keep), opaque));
  });
}

void AlphaFromMask8(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width,
                    std::uint32_t colour) {
  const __m128i c = _mm_set1_epi32(static_cast<int>(colour & 0xFFFFFF));
  ForFourPixels<4, 1>(d, s, width, [c](std::uint8_t* out, const std::uint8_t* in) {
    Store16(out, _mm_or_si128(_mm_slli_epi32(BytesToDwords(Load4(in)), 24), c));
  });
}

// Four 32-bit factors (0 to 128) spread over the colour lanes of two pixel pairs.
inline void SpreadFactors(__m128i factors, __m128i* low, __m128i* high) {
  // Factors f0 to f3 become words, then f0 f0 f1 f1 and so on, and the last unpacking gives each
  // pixel its factor four times. The mask clears the factor outside the colour lanes, so the
  // destination's old fourth byte does not flow into the blend.
  const __m128i words = _mm_packs_epi32(factors, factors);
  const __m128i doubled = _mm_unpacklo_epi16(words, words);
  *low = _mm_and_si128(_mm_unpacklo_epi32(doubled, doubled), ColourLaneMask());
  *high = _mm_and_si128(_mm_unpackhi_epi32(doubled, doubled), ColourLaneMask());
}

// Works out the blended value for all four pixels without branches and puts the untouched pixels
// back at the end, where the scalar row skips them. Weight and factor stay in 32-bit lanes until
// the factor is limited, because mask << shift can reach 255 << 16.
void FillThroughMask(std::uint8_t* d, const std::uint8_t* mask, std::uint32_t width,
                     std::uint32_t colour, std::uint32_t shift, std::int32_t bias) {
  const __m128i c = ColourLanes(colour);
  const __m128i b = _mm_set1_epi32(bias);
  const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
  const __m128i zero = _mm_setzero_si128();
  ForFourPixels<4, 1>(d, mask, width, [&](std::uint8_t* out, const std::uint8_t* m) {
    const __m128i w = _mm_add_epi32(_mm_sll_epi32(BytesToDwords(Load4(m)), count), b);
    // There is only a greater-than compare, so 255 stands for the rule weight >= 256. The result
    // is all ones or all zeros over a whole pixel.
    const __m128i keep = _mm_cmpgt_epi32(w, _mm_set1_epi32(255));
    // w >> 1 limited to 0..128; w <= 0 gives 0, the colour itself.
    __m128i f = _mm_srai_epi32(w, 1);
    // The shift keeps the sign, so a weight of -3 gives -2, which this mask turns to 0.
    f = _mm_and_si128(f, _mm_cmpgt_epi32(f, zero));
    // A factor above 128 belongs to a pixel of weight 258 or more, which keep restores anyway. The
    // limit stops such a large value from disturbing the narrowing to 16 bits and the products.
    f = Select(_mm_cmpgt_epi32(f, _mm_set1_epi32(128)), _mm_set1_epi32(128), f);
    __m128i f_low, f_high;
    SpreadFactors(f, &f_low, &f_high);
    const __m128i dv = Load16(out);
    const __m128i low = Lerp7(c, _mm_unpacklo_epi8(dv, zero), f_low);
    const __m128i high = Lerp7(c, _mm_unpackhi_epi8(dv, zero), f_high);
    // Keep is applied to whole pixels after the narrowing, so a pixel that stays also keeps its
    // fourth byte.
    Store16(out, Select(keep, dv, _mm_packus_epi16(low, high)));
  });
}

void ExtractAlpha(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width) {
  ForFourPixels<1, 4>(d, s, width, [](std::uint8_t* out, const std::uint8_t* in) {
    Store4(out, DwordsToBytes(_mm_srli_epi32(Load16(in), 24)));
  });
}

// Both factors carry 4 extra bits, which makes the high half of a 16-bit product equal to a shift
// by 8. From 200 toward 100 at level 64: -1600 x 1024 = -1638400, and its high half is -25. At
// most the factors are 4080 and 4096, so both fit signed 16-bit lanes.
void MixAlphas(std::uint8_t* d, const std::uint8_t* a, const std::uint8_t* b, std::uint32_t width,
               std::uint32_t level) {
  // a1 + floor((a2 - a1) x L / 256) as a1 + (((a2 - a1) << 4) x (L << 4)) >> 16.
  const __m128i l = _mm_set1_epi32(static_cast<int>(level << 4));
  auto step = [l](std::uint8_t* out, const std::uint8_t* first, const std::uint8_t* second) {
    const __m128i a1 = _mm_srli_epi32(Load16(first), 24);
    const __m128i a2 = _mm_srli_epi32(Load16(second), 24);
    const __m128i diff = _mm_slli_epi32(_mm_sub_epi32(a2, a1), 4);
    // The products are taken in the low 16-bit lanes; the high lanes of diff hold its sign.
    const __m128i moved = _mm_srai_epi32(_mm_slli_epi32(_mm_mulhi_epi16(diff, l), 16), 16);
    // The sum is taken in 32-bit lanes, so the change must carry its sign through the full lane:
    // 200 + (-25) = 175, while an unextended -25 would count as 65511.
    Store4(out, DwordsToBytes(_mm_add_epi32(a1, moved)));
  };
  ForFourPixels<1, 4, 4>(d, a, b, width, step);
}

void CopyAlphaWithColour(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width,
                         std::uint32_t colour) {
  const __m128i c = _mm_set1_epi32(static_cast<int>(colour & 0xFFFFFF));
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  ForFourPixels<4, 4>(d, s, width, [c, alpha](std::uint8_t* out, const std::uint8_t* in) {
    Store16(out, _mm_or_si128(_mm_and_si128(Load16(in), alpha), c));
  });
}

// The same order as the scalar table, since callers pick a row by its field and not by its form.
constexpr ChannelRows kRows{Luminance24,  Luminance32,    Invert8,
                            ChannelView,  AlphaFromMask8, FillThroughMask,
                            ExtractAlpha, MixAlphas,      CopyAlphaWithColour};

}  // namespace

const ChannelRows& Sse2ChannelRows() { return kRows; }

}  // namespace kve
