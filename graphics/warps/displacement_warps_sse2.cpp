// The SSE2 warps: bilinear samples two destination pixels per step, their four neighbours
// widened to 16-bit lanes and blended with the pixels' own fractions (sixteenths or eighths);
// the nearest distance warp finds the positions of four pixels per step.
#include <algorithm>

#include "graphics/kernels/lanes_sse2.h"
#include "graphics/warps/warp_sampling.h"

namespace kve {
namespace {

using namespace lanes;

inline __m128i Fractions(int first, int second) {
  const auto a = static_cast<short>(first);
  const auto b = static_cast<short>(second);
  return _mm_set_epi16(b, b, b, b, a, a, a, a);
}

// The 2 x 2 neighbourhood of one pixel: top = (p00, p10) and bottom = (p01, p11), widened.
struct Neighbours {
  __m128i top, bottom;
};

template <typename Source>
inline Neighbours Load(const Source& source, std::int64_t x, std::int64_t y) {
  if (const std::uint8_t* p = source.Block(x, y)) return {Widen2(p), Widen2(p + source.Pitch())};
  return {WidenValues(source.Pixel(x, y), source.Pixel(x + 1, y)),
          WidenValues(source.Pixel(x, y + 1), source.Pixel(x + 1, y + 1))};
}

template <typename Source>
inline void Bilinear2(const Source& source, std::int64_t x, std::int64_t y, const warp::Offset& a,
                      const warp::Offset& b, std::uint8_t* d) {
  const std::int64_t ax = x + a.x;
  const std::int64_t ay = y + a.y;
  const std::int64_t bx = x + 1 + b.x;
  const std::int64_t by = y + b.y;
  const Neighbours na = Load(source, ax, ay);
  const Neighbours nb = Load(source, bx, by);
  const __m128i p00 = _mm_unpacklo_epi64(na.top, nb.top);
  const __m128i p10 = _mm_unpackhi_epi64(na.top, nb.top);
  const __m128i p01 = _mm_unpacklo_epi64(na.bottom, nb.bottom);
  const __m128i p11 = _mm_unpackhi_epi64(na.bottom, nb.bottom);
  const __m128i fx = Fractions(a.fx, b.fx);
  const __m128i fy = Fractions(a.fy, b.fy);
  // Both pixels of a run share the fraction's unit.
  const __m128i shift = _mm_cvtsi32_si128(a.shift);
  const auto lerp = [shift](__m128i from, __m128i to, __m128i f) {
    return _mm_add_epi16(from, _mm_sra_epi16(_mm_mullo_epi16(_mm_sub_epi16(to, from), f), shift));
  };
  const __m128i top = lerp(p00, p10, fx);
  const __m128i bottom = lerp(p01, p11, fx);
  Narrow2(d, lerp(top, bottom, fy));
}

template <typename Source, typename OffsetOf>
void Rows(const ImageDescriptor& destination, const Source& source, bool interpolate,
          OffsetOf offset_of) {
  const std::uint32_t width = destination.width;
  for (std::uint32_t y = 0; y < destination.height; ++y) {
    std::uint8_t* d = destination.Row(y);
    if (!interpolate) {
      for (std::uint32_t x = 0; x < width; ++x, d += 4) {
        const warp::Offset o = offset_of(x, y);
        const std::uint32_t pixel = source.Pixel(std::int64_t{x} + o.x, std::int64_t{y} + o.y);
        std::memcpy(d, &pixel, 4);
      }
      continue;
    }
    std::uint32_t x = 0;
    for (; x + 2 <= width; x += 2, d += 8) {
      Bilinear2(source, x, y, offset_of(x, y), offset_of(x + 1, y), d);
    }
    if (x < width) {
      alignas(8) std::uint8_t last[8];
      const warp::Offset o = offset_of(x, y);
      Bilinear2(source, x, y, o, warp::Offset{-1, 0, 0, 0, o.shift}, last);
      std::memcpy(d, last, 4);
    }
  }
}

// The nearest offsets of the four distance-map entries from `entry`: (x, y) pairs of 16-bit
// lanes, each v x f / 65536 rounded half up as DistanceOffset rounds it.
inline __m128i NearestDistanceOffsets4(const DistanceWarpRun& run, const std::uint8_t* entry) {
  const __m128i v = _mm_unpacklo_epi64(_mm_unpacklo_epi32(Load4(entry), Load4(entry + 6)),
                                       _mm_unpacklo_epi32(Load4(entry + 12), Load4(entry + 18)));
  const auto factors = [&](int k) {
    return static_cast<int>(warp::DistanceFactors(run, entry + 6 * k));
  };
  const __m128i f = _mm_set_epi32(factors(3), factors(2), factors(1), factors(0));
  return _mm_add_epi16(_mm_mulhi_epi16(v, f), _mm_srli_epi16(_mm_mullo_epi16(v, f), 15));
}

// The nearest distance warp goes through spans of a row in two passes: the sample positions of
// four pixels at once, each sample prefetched, then the samples. The samples of a wide ripple
// land all over the source; with a whole span of them in flight their reads overlap, where one
// pass would wait for each in turn.
constexpr std::uint32_t kSpan = 256;

// Positions in a span are far inside +-2^30 (a pitch below 2^15 pixels, offsets within 2^14
// pixels), so clamping a bound there keeps every comparison.
inline __m128i LaneBound(std::int64_t bound) {
  constexpr std::int64_t kFar = std::int64_t{1} << 30;
  return _mm_set1_epi32(static_cast<int>(std::clamp(bound, -kFar, kFar)));
}
// All ones in the lanes with low <= v < high.
inline __m128i Between(__m128i v, __m128i low, __m128i high) {
  return _mm_andnot_si128(_mm_cmplt_epi32(v, low), _mm_cmplt_epi32(v, high));
}

// Spans need 32-bit positions, and every destination pixel inside the whole source: a sample
// outside reads the pixel at its own place instead, then masked to 0.
bool SpansFit(const DistanceWarpRun& run) {
  return run.pitch < 0x8000 && run.origin_x + run.destination.width <= run.whole_width &&
         run.origin_y + run.destination.height <= run.whole_height;
}

void NearestDistanceRows(const DistanceWarpRun& run) {
  const warp::DistanceSource source{run};
  const std::uint32_t width = run.destination.width;
  const __m128i pitch = _mm_set1_epi32(static_cast<int>(1 | (run.pitch << 16)));
  const __m128i inside_x_low = LaneBound(-run.origin_x);
  const __m128i inside_x_high = LaneBound(run.whole_width - run.origin_x);
  for (std::uint32_t y = 0; y < run.destination.height; ++y) {
    // Bounds relative to the row's first pixel: linear indices with rows wrapping, else rows.
    const std::int64_t row_index = std::int64_t{y} * run.pitch;
    const __m128i low = LaneBound(run.wrap_rows ? source.start - row_index : -run.origin_y - y);
    const __m128i high =
        LaneBound(run.wrap_rows ? source.end - row_index : run.whole_height - run.origin_y - y);
    const std::uint8_t* row = run.window + row_index * 4;
    std::uint8_t* d = run.destination.Row(y);
    const std::uint8_t* m = run.map.Row(y);
    std::uint32_t x = 0;
    while (x + 4 <= width) {
      alignas(16) std::int32_t positions[kSpan];
      alignas(16) std::uint32_t masks[kSpan];
      const std::uint32_t span = std::min(kSpan, (width - x) & ~3u);
      for (std::uint32_t i = 0; i < span; i += 4, m += 24) {
        const __m128i offsets = NearestDistanceOffsets4(run, m);
        const __m128i place =
            _mm_add_epi32(_mm_set1_epi32(static_cast<int>(x + i)), _mm_set_epi32(3, 2, 1, 0));
        const __m128i linear = _mm_madd_epi16(offsets, pitch);
        const __m128i inside =
            run.wrap_rows
                ? Between(_mm_add_epi32(place, linear), low, high)
                : _mm_and_si128(
                      Between(_mm_add_epi32(place, _mm_srai_epi32(_mm_slli_epi32(offsets, 16), 16)),
                              inside_x_low, inside_x_high),
                      Between(_mm_srai_epi32(offsets, 16), low, high));
        _mm_store_si128(reinterpret_cast<__m128i*>(positions + i),
                        _mm_add_epi32(place, _mm_and_si128(linear, inside)));
        _mm_store_si128(reinterpret_cast<__m128i*>(masks + i), inside);
        for (std::uint32_t k = i; k < i + 4; ++k) {
          _mm_prefetch(reinterpret_cast<const char*>(row + std::int64_t{positions[k]} * 4),
                       _MM_HINT_T0);
        }
      }
      for (std::uint32_t i = 0; i < span; i += 4, d += 16) {
        const auto sample = [&](std::uint32_t k) {
          return Load4(row + std::int64_t{positions[i + k]} * 4);
        };
        const __m128i pixels = _mm_unpacklo_epi64(_mm_unpacklo_epi32(sample(0), sample(1)),
                                                  _mm_unpacklo_epi32(sample(2), sample(3)));
        Store16(d,
                _mm_and_si128(pixels, _mm_load_si128(reinterpret_cast<const __m128i*>(masks + i))));
      }
      x += span;
    }
    for (; x < width; ++x, d += 4) {
      const warp::Offset o = warp::DistanceOffset(run, x, y);
      const std::uint32_t pixel = source.Pixel(std::int64_t{x} + o.x, std::int64_t{y} + o.y);
      std::memcpy(d, &pixel, 4);
    }
  }
}

// The row walker as a value the warps can take.
constexpr auto kRows = [](const auto& destination, const auto& source, bool interpolate,
                          auto offset_of) { Rows(destination, source, interpolate, offset_of); };

void VectorWarp(const VectorWarpRun& run) { warp::RunVectorWarp(run, kRows); }
void DistanceWarp(const DistanceWarpRun& run) {
  if (!run.interpolate && SpansFit(run)) {
    NearestDistanceRows(run);
  } else {
    warp::RunDistanceWarp(run, kRows);
  }
}

}  // namespace

VectorWarpKernel Sse2VectorWarp() { return VectorWarp; }
DistanceWarpKernel Sse2DistanceWarp() { return DistanceWarp; }

}  // namespace kve
