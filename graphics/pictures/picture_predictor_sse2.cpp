// The SSE2 build of the predictor's undo. Four rows run at once, each one pixel behind the row
// above it, so that the upper neighbour of a row's pixel is the value its upper lane made in the
// step before: a register holds one pixel of each of the four rows, and each step shifts it one
// lane down as the upper neighbours, takes the value itself as the left neighbours, and adds the
// differences to their mean. The triangles at both ends of a band, where not all four lanes
// have a pixel, and rows left over below the last band go through the shared scalar step, so
// every byte comes from the same arithmetic.
#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "graphics/pictures/picture_predictor.h"

namespace kve {
namespace {

inline __m128i Load32(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

inline void Store32(std::uint8_t* p, __m128i v) {
  const std::int32_t out = _mm_cvtsi128_si32(v);
  std::memcpy(p, &out, 4);
}

// (a + b) >> 1 per byte: the rounded-up mean less the carry of the low bits.
inline __m128i FloorMean(__m128i a, __m128i b) {
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

}  // namespace

void UndoPredictionInteriorSse2(const std::uint8_t* deltas, std::uint32_t width,
                                std::uint32_t height, std::uint32_t channels, std::uint8_t* out) {
  const std::size_t delta_pitch = std::size_t{width} * channels;
  const std::size_t out_pitch = std::size_t{width} * 4;
  // Three channels: the load of a pixel's differences takes the next pixel's first byte too.
  const __m128i keep = _mm_set1_epi32(channels == 3 ? 0x00FFFFFF : -1);
  auto delta_row = [&](std::uint32_t y) { return deltas + y * delta_pitch; };
  auto out_row = [&](std::uint32_t y) { return out + y * out_pitch; };
  auto span = [&](std::uint32_t y, std::uint32_t begin, std::uint32_t end) {
    UndoPredictionSpan(delta_row(y), out_row(y - 1), out_row(y), channels, begin, end);
  };

  std::uint32_t y = 1;
  for (; y + 4 <= height; y += 4) {
    // Lane k works on row y + k, column x - k.
    for (std::uint32_t k = 0; k < 3; ++k) span(y + k, 1, 4 - k);
    const std::uint8_t* d[4];
    std::uint8_t* o[4];
    for (std::uint32_t k = 0; k < 4; ++k) {
      d[k] = delta_row(y + k) - k * channels;
      o[k] = out_row(y + k) - k * 4;
    }
    const std::uint8_t* upper = out_row(y - 1);
    __m128i value = _mm_unpacklo_epi64(_mm_unpacklo_epi32(Load32(o[0] + 12), Load32(o[1] + 12)),
                                       _mm_unpacklo_epi32(Load32(o[2] + 12), Load32(o[3] + 12)));
    for (std::uint32_t x = 4; x < width; ++x) {
      const __m128i above = _mm_or_si128(_mm_slli_si128(value, 4), Load32(upper + 4 * x));
      const __m128i difference = _mm_and_si128(
          _mm_unpacklo_epi64(
              _mm_unpacklo_epi32(Load32(d[0] + x * channels), Load32(d[1] + x * channels)),
              _mm_unpacklo_epi32(Load32(d[2] + x * channels), Load32(d[3] + x * channels))),
          keep);
      value = _mm_add_epi8(FloorMean(above, value), difference);
      Store32(o[0] + 4 * x, value);
      Store32(o[1] + 4 * x, _mm_srli_si128(value, 4));
      Store32(o[2] + 4 * x, _mm_srli_si128(value, 8));
      Store32(o[3] + 4 * x, _mm_srli_si128(value, 12));
    }
    for (std::uint32_t k = 1; k < 4; ++k) span(y + k, width - k, width);
  }
  // Rows below the last band: one pixel a step.
  for (; y < height; ++y) {
    const std::uint8_t* delta = delta_row(y);
    const std::uint8_t* upper = out_row(y - 1);
    std::uint8_t* row = out_row(y);
    __m128i value = Load32(row);
    for (std::uint32_t x = 1; x < width; ++x) {
      const __m128i difference = _mm_and_si128(Load32(delta + x * channels), keep);
      value = _mm_add_epi8(FloorMean(Load32(upper + 4 * x), value), difference);
      Store32(row + 4 * x, value);
    }
  }
}

}  // namespace kve
