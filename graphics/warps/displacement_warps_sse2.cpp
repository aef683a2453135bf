// The SSE2 warps: two destination pixels per step, their four bilinear neighbours widened to
// 16-bit lanes and blended with the pixels' own fractions (sixteenths or eighths).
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

// The row walker as a value the warps can take.
constexpr auto kRows = [](const auto& destination, const auto& source, bool interpolate,
                          auto offset_of) { Rows(destination, source, interpolate, offset_of); };

void VectorWarp(const VectorWarpRun& run) { warp::RunVectorWarp(run, kRows); }
void DistanceWarp(const DistanceWarpRun& run) { warp::RunDistanceWarp(run, kRows); }

}  // namespace

VectorWarpKernel Sse2VectorWarp() { return VectorWarp; }
DistanceWarpKernel Sse2DistanceWarp() { return DistanceWarp; }

}  // namespace kve
