// The scalar affine loops: one pixel at a time, every byte by the formula of its kernel.
#include <cstring>

#include "graphics/geometry/affine_kernels.h"
#include "graphics/geometry/affine_sampling.h"

namespace kve {
namespace {

using affine::Source;

// NearestIndex adds half a pixel before it drops the fraction: u = 0x17FFF reads column 1 and
// 0x18000 reads column 2. A position outside the source gives 0.
std::uint32_t Nearest(const Source& source, std::uint32_t u, std::uint32_t v) {
  return source.Pixel(affine::NearestIndex(u), affine::NearestIndex(v));
}

// Blends the four neighbours byte by byte, first along both rows with fx and then between the rows
// with fy. A neighbour outside the source counts as 0, so the border fades towards 0 within one
// pixel.
std::uint32_t Bilinear(const Source& source, std::uint32_t u, std::uint32_t v) {
  const std::int32_t c0 = affine::WholeIndex(u);
  const std::int32_t r0 = affine::WholeIndex(v);
  // Four zero neighbours would blend to 0 as well, so the early return only saves the work. The
  // result is 0 in the fourth byte too, even for kConvert, since Source sets that byte only for
  // pixels inside.
  if (affine::FarOutside(source, c0, r0)) return 0;
  const int fx = affine::Sixteenths(u);
  const int fy = affine::Sixteenths(v);
  const std::uint32_t p00 = source.Pixel(c0, r0);
  const std::uint32_t p10 = source.Pixel(std::int64_t{c0} + 1, r0);
  const std::uint32_t p01 = source.Pixel(c0, std::int64_t{r0} + 1);
  const std::uint32_t p11 = source.Pixel(std::int64_t{c0} + 1, std::int64_t{r0} + 1);
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((p00 >> shift) & 0xFF);
    const int b = static_cast<int>((p10 >> shift) & 0xFF);
    const int c = static_cast<int>((p01 >> shift) & 0xFF);
    const int d = static_cast<int>((p11 >> shift) & 0xFF);
    // The shift rounds down for negative differences too: a = 10, b = 5, fx = 8 gives -40 >> 4 =
    // -3, so 7. As fx is at most 15, the result stays between a and b and needs no clamp.
    const int top = a + (((b - a) * fx) >> 4);
    const int bottom = c + (((d - c) * fx) >> 4);
    const int value = top + (((bottom - top) * fy) >> 4);
    out |= static_cast<std::uint32_t>(value) << shift;
  }
  return out;
}

void Combine(const AffineRun& run, std::uint32_t sample, std::uint8_t* d) {
  std::uint8_t s[4];
  std::memcpy(s, &sample, 4);
  switch (run.kernel) {
    case AffineKernel::kPlain:
      std::memcpy(d, s, 4);
      break;
    case AffineKernel::kDarken:
    case AffineKernel::kConvert:
      // A factor of 256 returns the byte unchanged, and 128 turns 200 into 100.
      for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((s[c] * run.darken) >> 8);
      d[3] = s[3];
      break;
    case AffineKernel::kCrossFade:
      for (int c = 0; c < 4; ++c) {
        // A fade of 0 gives the sample and 128 gives the old destination. With s = 100, d = 200
        // and fade = 64 the result is 100 + (6400 >> 7) = 150.
        d[c] = static_cast<std::uint8_t>(s[c] + (((d[c] - s[c]) * run.fade) >> 7));
      }
      break;
    case AffineKernel::kAlpha: {
      // Halving the fourth byte gives 0 to 127, which exactly covers the 128 weights.
      const int weight = run.weights[s[3] >> 1];
      // The loop stops at three bytes, so the destination keeps its own fourth byte.
      for (int c = 0; c < 3; ++c) {
        d[c] = static_cast<std::uint8_t>(d[c] + (((s[c] - d[c]) * weight) >> 7));
      }
      break;
    }
  }
}

void Rows(const AffineRun& run) {
  const Source source(run.source, run.kernel == AffineKernel::kConvert);
  const AffineMapping& m = run.mapping;
  for (std::uint32_t y = 0; y < run.destination.height; ++y) {
    const std::uint32_t row = run.first_row + y;
    // Unsigned arithmetic lets positions wrap modulo 2^32, where signed overflow would be
    // undefined.
    std::uint32_t u = static_cast<std::uint32_t>(m.uo) + row * static_cast<std::uint32_t>(m.du_dy);
    std::uint32_t v = static_cast<std::uint32_t>(m.vo) + row * static_cast<std::uint32_t>(m.dv_dy);
    std::uint8_t* d = run.destination.Row(y);
    for (std::uint32_t x = 0; x < run.destination.width; ++x, d += 4) {
      Combine(run, run.bilinear ? Bilinear(source, u, v) : Nearest(source, u, v), d);
      u += static_cast<std::uint32_t>(m.du_dx);
      v += static_cast<std::uint32_t>(m.dv_dx);
    }
  }
}

// Pairs pixels one to one without a mapping. The destination's size drives both loops, so the
// source must be at least as wide and as high.
void DarkenRows(const ImageDescriptor& destination, const ImageDescriptor& source,
                std::uint32_t darken) {
  for (std::uint32_t y = 0; y < destination.height; ++y) {
    std::uint8_t* d = destination.Row(y);
    const std::uint8_t* s = source.Row(y);
    for (std::uint32_t x = 0; x < destination.width; ++x, d += 4, s += 4) {
      for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((s[c] * darken) >> 8);
      d[3] = s[3];
    }
  }
}

}  // namespace

AffineRowsKernel ScalarAffineRows() { return Rows; }
DarkenRowsKernel ScalarDarkenRows() { return DarkenRows; }

}  // namespace kve
