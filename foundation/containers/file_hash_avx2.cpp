// The AVX2 form of the digest's update. For each byte c the digest runs s := s * 233 + c and
// adds and xors the low byte of every s into two of its bytes, so every s is needed, and each
// depends on the one before. The bytes are therefore cut into 16 segments that run side by side
// in the 16-bit lanes of one register, each from its own starting s:
//
// - first pass: each segment's polynomial (its s at the end when started from 0, modulo 2^32),
//   from which the starting s of every segment follows in turn, and the end s of all of them;
// - second pass: every segment's s, one byte of each segment a step. Only the low 16 bits are
//   kept, which hold the low byte. Byte j of each segment comes from a transposition of 16 bytes
//   of each segment, in the register halves' own unpacks.
//
// The sums and xors of the low bytes do not depend on the order in which the s are met, so the
// lanes are folded together at the end. Segments of at most 1024 bytes keep the 16 streams of
// the second pass apart in the first-level cache.
//
// Only code compiled for AVX2 is in this file, every function with its own target attribute;
// UpdateFileHash calls it only where the processor and the system run AVX2.
#include <algorithm>
#include <cstring>

#include "foundation/containers/file_hash_forms.h"
#include "foundation/numeric/little_endian.h"

#define KVE_AVX2 __attribute__((target("avx2")))
#define KVE_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace kve {
namespace {

using U8x16 = std::uint8_t __attribute__((vector_size(16)));
using U8x32 = std::uint8_t __attribute__((vector_size(32)));
using U16x16 = std::uint16_t __attribute__((vector_size(32)));
using U32x8 = std::uint32_t __attribute__((vector_size(32)));

constexpr std::size_t kSegments = 16;
constexpr std::size_t kLongestSegment = 1024;
constexpr std::size_t kSegmentUnit = 128;  // four accumulators of 32 bytes in the first pass

// 233^n modulo 2^32.
constexpr std::uint32_t Power(std::uint64_t n) {
  std::uint32_t result = 1;
  std::uint32_t base = 233;
  for (; n > 0; n >>= 1) {
    if ((n & 1) != 0) result *= base;
    base *= base;
  }
  return result;
}

struct Sums {
  U8x32 bytes_added{};
  U8x32 bytes_xored{};
  U16x16 states_added{};
  U16x16 states_xored{};
};

KVE_AVX2_INLINE U8x32 Load32(const std::uint8_t* p) {
  U8x32 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

KVE_AVX2_INLINE U8x16 Load16(const std::uint8_t* p) {
  U8x16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Per 32-bit lane, the polynomial of its four bytes c0..c3: (c0 * 233 + c1) * 233^2 + (c2 * 233
// + c3), the pairs in 16-bit lanes, which they cannot overflow.
KVE_AVX2_INLINE U32x8 Quads(U8x32 raw) {
  const U32x8 words = reinterpret_cast<U32x8>(raw);
  const U32x8 byte_lanes = U32x8{} + 0x00FF00FFu;
  const U32x8 pairs = reinterpret_cast<U32x8>(reinterpret_cast<U16x16>(words & byte_lanes) * 233 +
                                              reinterpret_cast<U16x16>((words >> 8) & byte_lanes));
  return (pairs & 0xFFFFu) * Power(2) + (pairs >> 16);
}

// The segment's polynomial; its bytes also go into the byte sums. Four accumulators take every
// fourth 32-byte piece, so that their multiplications overlap.
KVE_AVX2_INLINE std::uint32_t SegmentPolynomial(const std::uint8_t* p, std::size_t size,
                                                Sums& sums) {
  U32x8 pieces[4] = {};
  for (std::size_t at = 0; at < size; at += kSegmentUnit) {
#pragma GCC unroll 4
    for (int piece = 0; piece < 4; ++piece) {
      const U8x32 raw = Load32(p + at + 32 * piece);
      sums.bytes_added += raw;
      sums.bytes_xored ^= raw;
      pieces[piece] = pieces[piece] * Power(kSegmentUnit) + Quads(raw);
    }
  }
  const U32x8 lanes =
      ((pieces[0] * Power(32) + pieces[1]) * Power(32) + pieces[2]) * Power(32) + pieces[3];
  std::uint32_t total = 0;
  for (int lane = 0; lane < 8; ++lane) total = total * Power(4) + lanes[lane];
  return total;
}

// Interleaves the low (or high) halves of each 128-bit half of a and b, by bytes, words or
// double words.
KVE_AVX2_INLINE U8x32 LowBytes(U8x32 a, U8x32 b) {
  return __builtin_shufflevector(a, b, 0, 32, 1, 33, 2, 34, 3, 35, 4, 36, 5, 37, 6, 38, 7, 39, 16,
                                 48, 17, 49, 18, 50, 19, 51, 20, 52, 21, 53, 22, 54, 23, 55);
}
KVE_AVX2_INLINE U8x32 HighBytes(U8x32 a, U8x32 b) {
  return __builtin_shufflevector(a, b, 8, 40, 9, 41, 10, 42, 11, 43, 12, 44, 13, 45, 14, 46, 15, 47,
                                 24, 56, 25, 57, 26, 58, 27, 59, 28, 60, 29, 61, 30, 62, 31, 63);
}
KVE_AVX2_INLINE U8x32 LowWords(U8x32 a, U8x32 b) {
  return reinterpret_cast<U8x32>(
      __builtin_shufflevector(reinterpret_cast<U16x16>(a), reinterpret_cast<U16x16>(b), 0, 16, 1,
                              17, 2, 18, 3, 19, 8, 24, 9, 25, 10, 26, 11, 27));
}
KVE_AVX2_INLINE U8x32 HighWords(U8x32 a, U8x32 b) {
  return reinterpret_cast<U8x32>(
      __builtin_shufflevector(reinterpret_cast<U16x16>(a), reinterpret_cast<U16x16>(b), 4, 20, 5,
                              21, 6, 22, 7, 23, 12, 28, 13, 29, 14, 30, 15, 31));
}
KVE_AVX2_INLINE U8x32 LowDoubles(U8x32 a, U8x32 b) {
  return reinterpret_cast<U8x32>(__builtin_shufflevector(
      reinterpret_cast<U32x8>(a), reinterpret_cast<U32x8>(b), 0, 8, 1, 9, 4, 12, 5, 13));
}
KVE_AVX2_INLINE U8x32 HighDoubles(U8x32 a, U8x32 b) {
  return reinterpret_cast<U8x32>(__builtin_shufflevector(
      reinterpret_cast<U32x8>(a), reinterpret_cast<U32x8>(b), 2, 10, 3, 11, 6, 14, 7, 15));
}

// Two bytes of every segment: each lane's s moves on twice, the second from the first's start
// (s * 233^2 + c0 * 233 + c1), so that the two multiplications overlap.
KVE_AVX2_INLINE void TwoSteps(U16x16& s, U16x16 c0, U16x16 c1, Sums& sums) {
  const U16x16 first = s * 233 + c0;
  s = s * static_cast<std::uint16_t>(Power(2)) + (c0 * 233 + c1);
  sums.states_added += first + s;
  sums.states_xored ^= first ^ s;
}

// Sixteen bytes of every segment (the segments size bytes apart). Each register holds segment i
// in its low half and segment i + 8 in its high half; three rounds of unpacks leave in each
// register's halves two bytes positions of eight segments, which the unpack with zero widens to
// the lanes of segments 0-15 in order.
KVE_AVX2_INLINE void SixteenSteps(const std::uint8_t* p, std::size_t size, U16x16& s, Sums& sums) {
  U8x32 rows[8];
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    rows[i] = __builtin_shufflevector(Load16(p + i * size), Load16(p + (i + 8) * size), 0, 1, 2, 3,
                                      4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                      21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  }
  U8x32 pairs[8];  // [2i]: bytes 0-7 of segments 2i and 2i + 1, [2i + 1]: bytes 8-15
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    pairs[2 * i] = LowBytes(rows[2 * i], rows[2 * i + 1]);
    pairs[2 * i + 1] = HighBytes(rows[2 * i], rows[2 * i + 1]);
  }
  U8x32 quads[8];  // [4h + q]: bytes 4q..4q+3 of segments 4h..4h+3
#pragma GCC unroll 2
  for (int h = 0; h < 2; ++h) {
    quads[4 * h] = LowWords(pairs[4 * h], pairs[4 * h + 2]);
    quads[4 * h + 1] = HighWords(pairs[4 * h], pairs[4 * h + 2]);
    quads[4 * h + 2] = LowWords(pairs[4 * h + 1], pairs[4 * h + 3]);
    quads[4 * h + 3] = HighWords(pairs[4 * h + 1], pairs[4 * h + 3]);
  }
  const U8x32 zero{};
#pragma GCC unroll 4
  for (int q = 0; q < 4; ++q) {
    const U8x32 low = LowDoubles(quads[q], quads[q + 4]);    // bytes 4q and 4q + 1
    const U8x32 high = HighDoubles(quads[q], quads[q + 4]);  // bytes 4q + 2 and 4q + 3
    TwoSteps(s, reinterpret_cast<U16x16>(LowBytes(low, zero)),
             reinterpret_cast<U16x16>(HighBytes(low, zero)), sums);
    TwoSteps(s, reinterpret_cast<U16x16>(LowBytes(high, zero)),
             reinterpret_cast<U16x16>(HighBytes(high, zero)), sums);
  }
}

}  // namespace

KVE_AVX2 std::size_t UpdateFileHashAvx2(FileHash& state, const std::uint8_t* bytes,
                                        std::size_t size) {
  std::uint32_t s = ReadU32Le(state.data());
  Sums sums;
  std::size_t taken = 0;
  for (;;) {
    const std::size_t segment =
        std::min(kLongestSegment, ((size - taken) / kSegments) & ~(kSegmentUnit - 1));
    if (segment == 0) break;
    const std::uint8_t* p = bytes + taken;
    U16x16 lanes;
    const std::uint32_t power = Power(segment);
    for (std::size_t k = 0; k < kSegments; ++k) {
      lanes[k] = static_cast<std::uint16_t>(s);
      s = s * power + SegmentPolynomial(p + k * segment, segment, sums);
    }
    for (std::size_t at = 0; at < segment; at += 16) SixteenSteps(p + at, segment, lanes, sums);
    taken += kSegments * segment;
  }
  if (taken == 0) return 0;
  WriteU32Le(state.data(), s);
  for (std::size_t lane = 0; lane < kSegments; ++lane) {
    state[4] = static_cast<std::uint8_t>(state[4] + sums.states_added[lane]);
    state[5] = static_cast<std::uint8_t>(state[5] ^ sums.states_xored[lane]);
  }
  for (std::size_t lane = 0; lane < sizeof(U8x32); ++lane) {
    state[6] = static_cast<std::uint8_t>(state[6] + sums.bytes_added[lane]);
    state[7] = static_cast<std::uint8_t>(state[7] ^ sums.bytes_xored[lane]);
  }
  return taken;
}

}  // namespace kve
