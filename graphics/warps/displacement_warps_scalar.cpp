// The scalar warps: every byte of a bilinear sample by the formula, pixel after pixel.
#include "graphics/warps/warp_sampling.h"

namespace kve {
namespace {

// Returns the source pixel at (x, y) moved by the offset. Interpolation blends across the upper
// and lower pair by fx, then between the two results by fy. The sums are signed 64-bit, so
// positions left of or above the source stay negative for Pixel to judge.
template <typename Source>
std::uint32_t Sample(const Source& source, std::int64_t x, std::int64_t y, const warp::Offset& o,
                     bool interpolate) {
  const std::int64_t sx = x + o.x;
  const std::int64_t sy = y + o.y;
  if (!interpolate) return source.Pixel(sx, sy);
  const std::uint32_t p00 = source.Pixel(sx, sy);
  const std::uint32_t p10 = source.Pixel(sx + 1, sy);
  const std::uint32_t p01 = source.Pixel(sx, sy + 1);
  const std::uint32_t p11 = source.Pixel(sx + 1, sy + 1);
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((p00 >> shift) & 0xFF);
    const int b = static_cast<int>((p10 >> shift) & 0xFF);
    const int c = static_cast<int>((p01 >> shift) & 0xFF);
    const int d = static_cast<int>((p11 >> shift) & 0xFF);
    // The shift of a negative product rounds down, not towards zero: from 10 to 7 with fx 8 and
    // shift 4 gives -24 >> 4 = -2, hence 8. The SSE2 form shifts arithmetically too, so the two
    // must change together.
    const int top = a + (((b - a) * o.fx) >> o.shift);
    const int bottom = c + (((d - c) * o.fx) >> o.shift);
    const int value = top + (((bottom - top) * o.fy) >> o.shift);
    // Clamped before the cast, so that a value cannot spill into the neighbouring bytes.
    out |= static_cast<std::uint32_t>(value < 0 ? 0 : value > 255 ? 255 : value) << shift;
  }
  return out;
}

// Asks offset_of for each destination position, row by row from the left.
template <typename Source, typename OffsetOf>
void Rows(const ImageDescriptor& destination, const Source& source, bool interpolate,
          OffsetOf offset_of) {
  for (std::uint32_t y = 0; y < destination.height; ++y) {
    std::uint8_t* d = destination.Row(y);
    for (std::uint32_t x = 0; x < destination.width; ++x, d += 4) {
      const std::uint32_t pixel = Sample(source, x, y, offset_of(x, y), interpolate);
      std::memcpy(d, &pixel, 4);
    }
  }
}

// The row walker as a value the warps can take.
constexpr auto kRows = [](const auto& destination, const auto& source, bool interpolate,
                          auto offset_of) { Rows(destination, source, interpolate, offset_of); };

// The walker travels as a generic lambda because the name of a function template cannot be passed
// as an argument by itself.
void VectorWarp(const VectorWarpRun& run) { warp::RunVectorWarp(run, kRows); }
void DistanceWarp(const DistanceWarpRun& run) { warp::RunDistanceWarp(run, kRows); }

}  // namespace

VectorWarpKernel ScalarVectorWarp() { return VectorWarp; }
DistanceWarpKernel ScalarDistanceWarp() { return DistanceWarp; }

}  // namespace kve
