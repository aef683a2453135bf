// The SSE2 colour filter rows: four pixels per step, with saturating byte arithmetic for the
// subtract and add filters and 16-bit lanes for the others; 16-bit pixels eight per step.
#include "graphics/kernels/colour_filters.h"
#include "graphics/kernels/lanes_sse2.h"

namespace kve {
namespace {

using namespace lanes;

// The four colour bytes scaled by the level, (c x L) >> 8, in every pixel of a register.
__m128i ScaledColour(std::uint32_t colour, std::uint32_t level, std::uint32_t byte_mask) {
  std::uint32_t packed = 0;
  for (int i = 0; i < 4; ++i) {
    packed |= ((((colour >> (8 * i)) & 0xFF) * level) >> 8) << (8 * i);
  }
  return _mm_set1_epi32(static_cast<int>(packed & byte_mask));
}

// Runs op on registers of four pixels, sixteen pixels per loop with all four registers loaded
// before any is stored: over a whole frame in place that runs faster than a register at a time.
template <typename Op>
void SixteenPixelsAtOnce(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, Op op) {
  std::uint32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    __m128i pixels[4];
    for (int i = 0; i < 4; ++i) pixels[i] = op(Load16(s + 4 * x + 16 * i));
    for (int i = 0; i < 4; ++i) Store16(d + 4 * x + 16 * i, pixels[i]);
  }
  ForFourPixels<4, 4>(
      d + 4 * x, s + 4 * x, width - x,
      [op](std::uint8_t* out, const std::uint8_t* in) { Store16(out, op(Load16(in))); });
}

void Subtract(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, std::uint32_t colour,
              std::uint32_t level) {
  const __m128i k = ScaledColour(colour, level, 0xFFFFFFFF);
  SixteenPixelsAtOnce(d, s, width, [k](__m128i pixels) { return _mm_subs_epu8(pixels, k); });
}

void Add(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, std::uint32_t colour,
         std::uint32_t level) {
  const __m128i k = ScaledColour(colour, level, 0xFFFFFF);
  SixteenPixelsAtOnce(d, s, width, [k](__m128i pixels) { return _mm_adds_epu8(pixels, k); });
}

// Runs target(pixels of a pair in 16-bit lanes) -> the values to mix toward, for four pixels,
// and mixes them in by f; with the pair rule, pairs of transparent pixels become 0.
template <bool kTransparentPairs, typename Target>
void MixToward(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, std::uint32_t level,
               Target target) {
  const __m128i f = ColourFactors(static_cast<int>(level >> 1), static_cast<int>(level >> 1));
  ForFourPixels<4, 4>(d, s, width, [f, target](std::uint8_t* out, const std::uint8_t* in) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i sv = Load16(in);
    const __m128i low = _mm_unpacklo_epi8(sv, zero);
    const __m128i high = _mm_unpackhi_epi8(sv, zero);
    __m128i result = _mm_packus_epi16(Lerp7(low, target(low), f), Lerp7(high, target(high), f));
    if (kTransparentPairs) result = ClearTransparentPairs(result, sv);
    Store16(out, result);
  });
}

// (Y x c) >> 16 with Y = 29 blue + 150 green + 77 red, for the two pixels of a pair.
auto MonochromeTarget(std::uint32_t colour) {
  const __m128i c = ColourLanes(colour);
  return [c](__m128i pixels) {
    const __m128i parts = _mm_madd_epi16(pixels, _mm_set_epi16(0, 77, 150, 29, 0, 77, 150, 29));
    const __m128i grey = _mm_add_epi32(parts, _mm_shuffle_epi32(parts, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i spread = _mm_shufflehi_epi16(_mm_shufflelo_epi16(grey, _MM_SHUFFLE(0, 0, 0, 0)),
                                               _MM_SHUFFLE(0, 0, 0, 0));
    return _mm_mulhi_epu16(spread, c);
  };
}

auto XorTarget(std::uint32_t colour) {
  const __m128i c = ColourLanes(colour);
  return [c](__m128i pixels) { return _mm_xor_si128(pixels, c); };
}

void Monochrome24(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, std::uint32_t colour,
                  std::uint32_t level) {
  MixToward<false>(d, s, width, level, MonochromeTarget(colour));
}
void Monochrome32(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, std::uint32_t colour,
                  std::uint32_t level) {
  MixToward<true>(d, s, width, level, MonochromeTarget(colour));
}
void Xor24(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, std::uint32_t colour,
           std::uint32_t level) {
  MixToward<false>(d, s, width, level, XorTarget(colour));
}
void Xor32(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, std::uint32_t colour,
           std::uint32_t level) {
  MixToward<true>(d, s, width, level, XorTarget(colour));
}

void Mix(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, std::uint32_t colour,
         std::uint32_t level) {
  const int l = static_cast<int>(level);
  // The fourth lane weighs the source by 256, which keeps it.
  const __m128i keep = _mm_set_epi16(256, static_cast<short>(256 - l), static_cast<short>(256 - l),
                                     static_cast<short>(256 - l), 256, static_cast<short>(256 - l),
                                     static_cast<short>(256 - l), static_cast<short>(256 - l));
  const __m128i toward =
      _mm_mullo_epi16(ColourLanes(colour), _mm_set1_epi16(static_cast<short>(l)));
  SixteenPixelsAtOnce(d, s, width, [keep, toward](__m128i pixels) {
    const __m128i zero = _mm_setzero_si128();
    const auto mix = [&](__m128i half) {
      return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(half, keep), toward), 8);
    };
    return _mm_packus_epi16(mix(_mm_unpacklo_epi8(pixels, zero)),
                            mix(_mm_unpackhi_epi8(pixels, zero)));
  });
}

void Mix555(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, std::uint32_t colour,
            std::uint32_t level) {
  const __m128i keep = _mm_set1_epi16(static_cast<short>(256 - level));
  // Each field of the colour times the level, in the lanes of that field.
  __m128i toward[3];
  const std::uint32_t fields[3] = {(colour >> 3) & 31, (colour >> 11) & 31, (colour >> 19) & 31};
  for (int i = 0; i < 3; ++i) toward[i] = _mm_set1_epi16(static_cast<short>(fields[i] * level));
  auto step = [&](__m128i v) {
    __m128i out = _mm_setzero_si128();
    for (int i = 0; i < 3; ++i) {
      const __m128i field = _mm_and_si128(_mm_srli_epi16(v, 5 * i), _mm_set1_epi16(31));
      const __m128i mixed =
          _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(field, keep), toward[i]), 8);
      out = _mm_or_si128(out, _mm_slli_epi16(mixed, 5 * i));
    }
    return out;
  };
  std::uint32_t x = 0;
  for (; x + 8 <= width; x += 8) Store16(d + 2 * x, step(Load16(s + 2 * x)));
  if (x == width) return;
  alignas(16) std::uint8_t tail[16] = {};
  const std::size_t bytes = std::size_t{width - x} * 2;
  std::memcpy(tail, s + 2 * x, bytes);
  Store16(tail, step(Load16(tail)));
  std::memcpy(d + 2 * x, tail, bytes);
}

constexpr ColourFilterRows kRows{Subtract, Add,   Monochrome24, Monochrome32,
                                 Xor24,    Xor32, Mix,          Mix555};

}  // namespace

const ColourFilterRows& Sse2ColourFilterRows() { return kRows; }

}  // namespace kve
