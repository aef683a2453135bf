// The scalar quad span kernels: one pixel at a time, every byte by its formula.
#include <cstring>

#include "graphics/geometry/affine_sampling.h"
#include "graphics/geometry/clamped_conversions.h"
#include "graphics/geometry/quad_lines.h"

namespace kve {
namespace {

using affine::Source;

std::uint8_t Saturate(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

void Pixel(const QuadLines& lines, const Source& source, const quad::Position& p, std::uint8_t* d) {
  const std::int64_t c0 = p.column;
  const std::int64_t r0 = p.row;
  const std::uint32_t q00 = source.Pixel(c0, r0);
  const std::uint32_t q10 = source.Pixel(c0 + 1, r0);
  const std::uint32_t q01 = source.Pixel(c0, r0 + 1);
  const std::uint32_t q11 = source.Pixel(c0 + 1, r0 + 1);
  int top[4];
  int bottom[4];
  int s[4];
  for (int i = 0; i < 4; ++i) {
    const int shift = 8 * i;
    const int a = static_cast<int>((q00 >> shift) & 0xFF);
    const int b = static_cast<int>((q10 >> shift) & 0xFF);
    const int c = static_cast<int>((q01 >> shift) & 0xFF);
    const int e = static_cast<int>((q11 >> shift) & 0xFF);
    // The fraction has 15 bits, so doubling the difference makes >> 16 the right scale, and it
    // equals the vector form's multiply-high. With a = 0, b = 255 and fu = 16384 the result is
    // 127.
    top[i] = a + ((2 * (b - a) * p.fu) >> 16);
    bottom[i] = c + ((2 * (e - c) * p.fu) >> 16);
    s[i] = top[i] + ((2 * (bottom[i] - top[i]) * p.fv) >> 16);
  }
  switch (lines.kernel) {
    case QuadKernel::kCopy:
      for (int i = 0; i < 4; ++i) d[i] = Saturate(s[i]);
      break;
    case QuadKernel::kBlend: {
      const bool any = source.Inside(c0, r0) || source.Inside(c0 + 1, r0) ||
                       source.Inside(c0, r0 + 1) || source.Inside(c0 + 1, r0 + 1);
      // With no neighbour inside the source the pixel keeps its old value, where blending would
      // mix it with zeros.
      if (!any) break;
      const int level = lines.level * 16;
      // The two factors of 16 make the weight level / 256 of the destination: s = 100, d = 200 and
      // level = 128 give 150.
      for (int i = 0; i < 4; ++i) d[i] = Saturate(s[i] + (((d[i] - s[i]) * 16 * level) >> 16));
      break;
    }
    case QuadKernel::kAlpha: {
      // With both row values 0, s[3] and the weight would be 0 too, so the destination stays as it
      // is.
      if (top[3] == 0 && bottom[3] == 0) break;
      // At level 0 and s[3] = 255 the weight is 32640, slightly under 32768, so a sample byte of
      // 255 over 0 gives 254. The fourth byte is blended like the colours.
      const int weight = (s[3] * (256 - lines.level)) >> 1;
      for (int i = 0; i < 4; ++i) d[i] = Saturate(d[i] + ((2 * (s[i] - d[i]) * weight) >> 16));
      break;
    }
  }
}

void Lines(const QuadLines& lines) {
  const Source source(lines.source, false);
  quad::ForEachLine(lines, [&](const quad::LineStart& start, const QuadSpan& span) {
    float w = start.w;
    float uw = start.uw;
    float vw = start.vw;
    std::uint8_t* d = start.pixel;
    for (std::int64_t x = 0; x < start.columns; ++x, d += 4) {
      // The division is done for each pixel because uw, vw and w are what change linearly along
      // the line. If w is 0 the quotient is infinite or NaN, which FloorToInt32 turns into a
      // defined integer.
      const float u = uw / w;
      const float v = vw / w;
      Pixel(lines, source, quad::PositionOf(FloorToInt32(u * 65536.0f), FloorToInt32(v * 65536.0f)),
            d);
      // The values are accumulated, not recomputed from x. The vector form adds in the same order,
      // so the rounding errors match as well.
      w += span.dw;
      uw += span.duw;
      vw += span.dvw;
    }
  });
}

}  // namespace

QuadLinesKernel ScalarQuadLines() { return Lines; }

}  // namespace kve
