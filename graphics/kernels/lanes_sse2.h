// Small SSE2 helpers that the vector kernels share: 32-bit pixels widened to 16-bit lanes (blue,
// green, red, fourth byte of one pixel, then of the next), narrowed back with unsigned
// saturation, per-pixel factors spread over the lanes, and loops that walk a row four pixels at
// a time with the last few through a buffer. Only SSE2 kernel sources include it.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace kve::lanes {

inline __m128i Load16(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store16(std::uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline __m128i Load4(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}
inline void Store4(std::uint8_t* p, __m128i v) {
  const std::int32_t out = _mm_cvtsi128_si32(v);
  std::memcpy(p, &out, 4);
}

// Two pixels (eight bytes) into eight 16-bit lanes, and back with unsigned saturation.
inline __m128i Widen2(const std::uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                           _mm_setzero_si128());
}
// One pixel into the low four lanes; the high four are 0.
inline __m128i Widen1(const std::uint8_t* p) {
  return _mm_unpacklo_epi8(Load4(p), _mm_setzero_si128());
}
// Two pixels given as values (0xAARRGGBB) widened like Widen2.
inline __m128i WidenValues(std::uint32_t first, std::uint32_t second) {
  return _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(second), static_cast<int>(first)),
                           _mm_setzero_si128());
}
inline void Narrow2(std::uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
}
inline void Narrow1(std::uint8_t* p, __m128i v) { Store4(p, _mm_packus_epi16(v, v)); }

// The same factor in the three colour lanes of each pixel, 0 in the fourth-byte lanes.
inline __m128i ColourFactors(int first, int second) {
  const auto a = static_cast<short>(first);
  const auto b = static_cast<short>(second);
  return _mm_set_epi16(0, b, b, b, 0, a, a, a);
}
// The values in the fourth-byte lanes, 0 in the colour lanes.
inline __m128i FourthLanes(int first, int second) {
  return _mm_set_epi16(static_cast<short>(second), 0, 0, 0, static_cast<short>(first), 0, 0, 0);
}
// All ones in the colour lanes.
inline __m128i ColourLaneMask() { return _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1); }

// A 0x00RRGGBB colour widened into the colour lanes of both pixels (fourth lanes 0).
inline __m128i ColourLanes(std::uint32_t colour) {
  const __m128i one = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(colour & 0xFFFFFF)),
                                        _mm_setzero_si128());
  return _mm_unpacklo_epi64(one, one);
}

// d + (((s - d) x f) >> 7) in every lane, for |s - d| x f within 16 bits.
inline __m128i Lerp7(__m128i d, __m128i s, __m128i f) {
  return _mm_add_epi16(d, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(s, d), f), 7));
}
// d + ((((s - d) << 4) x f) >> 16) in every lane: floor((s - d) x f / 4096) for f up to 4096.
inline __m128i Lerp12(__m128i d, __m128i s, __m128i f) {
  return _mm_add_epi16(d, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(s, d), 4), f));
}

// Selects a where the mask lanes are all ones, else b.
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// The 32-bit lanes of four pixels spread to four bytes each: byte i of v becomes lane i.
inline __m128i BytesToDwords(__m128i v) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero);
}

// Runs step(destination, source) over groups of four pixels, given the bytes per pixel of each
// side; the last one to three pixels go through zeroed buffers so that they take the same step.
template <std::uint32_t kDestinationBytes, std::uint32_t kSourceBytes, typename Step>
inline void ForFourPixels(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, Step step) {
  std::uint32_t x = 0;
  for (; x + 4 <= width; x += 4) step(d + x * kDestinationBytes, s + x * kSourceBytes);
  if (x == width) return;
  const std::uint32_t left = width - x;
  alignas(16) std::uint8_t destination[4 * kDestinationBytes] = {};
  alignas(16) std::uint8_t source[4 * kSourceBytes] = {};
  std::memcpy(destination, d + x * kDestinationBytes, left * kDestinationBytes);
  std::memcpy(source, s + x * kSourceBytes, left * kSourceBytes);
  step(destination, source);
  std::memcpy(d + x * kDestinationBytes, destination, left * kDestinationBytes);
}

// ForFourPixels with a second input.
template <std::uint32_t kDestinationBytes, std::uint32_t kSourceBytes, std::uint32_t kOtherBytes,
          typename Step>
inline void ForFourPixels(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* o,
                          std::uint32_t width, Step step) {
  std::uint32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    step(d + x * kDestinationBytes, s + x * kSourceBytes, o + x * kOtherBytes);
  }
  if (x == width) return;
  const std::uint32_t left = width - x;
  alignas(16) std::uint8_t destination[4 * kDestinationBytes] = {};
  alignas(16) std::uint8_t source[4 * kSourceBytes] = {};
  alignas(16) std::uint8_t other[4 * kOtherBytes] = {};
  std::memcpy(destination, d + x * kDestinationBytes, left * kDestinationBytes);
  std::memcpy(source, s + x * kSourceBytes, left * kSourceBytes);
  std::memcpy(other, o + x * kOtherBytes, left * kOtherBytes);
  step(destination, source, other);
  std::memcpy(d + x * kDestinationBytes, destination, left * kDestinationBytes);
}

// Four 32-bit pixels with every pair (lanes 0-1, 2-3) whose source alphas are both 0 cleared.
inline __m128i ClearTransparentPairs(__m128i pixels, __m128i source) {
  const __m128i clear = _mm_cmpeq_epi32(_mm_srli_epi32(source, 24), _mm_setzero_si128());
  const __m128i pair = _mm_and_si128(clear, _mm_shuffle_epi32(clear, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_andnot_si128(pair, pixels);
}

// Four 32-bit lanes to four bytes (each lane 0 to 255).
inline __m128i DwordsToBytes(__m128i v) {
  const __m128i words = _mm_packs_epi32(v, v);
  return _mm_packus_epi16(words, words);
}

}  // namespace kve::lanes
