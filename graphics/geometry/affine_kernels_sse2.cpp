// The SSE2 affine loops: two destination pixels per step. Each pixel's four bilinear neighbours
// are loaded as two rows of two pixels, widened to 16-bit lanes, and blended for both pixels at
// once; the kernels then work on the two samples in the same lanes.
#include <cstring>

#include "graphics/geometry/affine_kernels.h"
#include "graphics/geometry/affine_sampling.h"
#include "graphics/kernels/lanes_sse2.h"

namespace kve {
namespace {

using affine::Source;
using namespace lanes;

// The two rows of one pixel's neighbourhood: top = (p00, p10), bottom = (p01, p11), widened.
struct Neighbours {
  __m128i top, bottom;
};

inline Neighbours Load(const Source& source, std::int32_t c0, std::int32_t r0) {
  // With all four neighbours inside, each row is one 8-byte load. The test on c0 + 1 and r0 + 1
  // keeps those loads within the source's pixels.
  if (c0 >= 0 && c0 + 1 < source.width && r0 >= 0 && r0 + 1 < source.height) {
    // The same mask that Source::Pixel applies, here set on both pixels of a row at once, so both
    // paths read the same fourth byte.
    const __m128i fourth = _mm_set1_epi32(static_cast<int>(source.fourth));
    const std::uint8_t* p = source.Address(c0, r0);
    const __m128i top = _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), fourth);
    const __m128i bottom =
        _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + source.pitch)), fourth);
    return {_mm_unpacklo_epi8(top, _mm_setzero_si128()),
            _mm_unpacklo_epi8(bottom, _mm_setzero_si128())};
  }
  if (affine::FarOutside(source, c0, r0)) return {_mm_setzero_si128(), _mm_setzero_si128()};
  const std::int64_t c1 = std::int64_t{c0} + 1;
  const std::int64_t r1 = std::int64_t{r0} + 1;
  // At least one neighbour is inside but not all of them. Pixel checks each one and returns 0 for
  // those outside, where an 8-byte load would take bytes that are not source pixels.
  return {WidenValues(source.Pixel(c0, r0), source.Pixel(c1, r0)),
          WidenValues(source.Pixel(c0, r1), source.Pixel(c1, r1))};
}

// Two bilinear samples in the lanes of two pixels.
inline __m128i Bilinear2(const Source& source, std::uint32_t u0, std::uint32_t v0, std::uint32_t u1,
                         std::uint32_t v1) {
  const Neighbours a = Load(source, affine::WholeIndex(u0), affine::WholeIndex(v0));
  const Neighbours b = Load(source, affine::WholeIndex(u1), affine::WholeIndex(v1));
  const auto fxa = static_cast<short>(affine::Sixteenths(u0));
  const auto fxb = static_cast<short>(affine::Sixteenths(u1));
  const auto fya = static_cast<short>(affine::Sixteenths(v0));
  const auto fyb = static_cast<short>(affine::Sixteenths(v1));
  // _mm_set_epi16 takes the highest lane first, so the first pixel's fraction lands in lanes 0 to
  // 3 and the second's in lanes 4 to 7.
  const __m128i fx = _mm_set_epi16(fxb, fxb, fxb, fxb, fxa, fxa, fxa, fxa);
  const __m128i fy = _mm_set_epi16(fyb, fyb, fyb, fyb, fya, fya, fya, fya);
  // Load groups neighbours by destination pixel. The unpacks regroup them by corner: p00 now holds
  // the top-left neighbour of both pixels, so one blend serves the two.
  const __m128i p00 = _mm_unpacklo_epi64(a.top, b.top);
  const __m128i p10 = _mm_unpackhi_epi64(a.top, b.top);
  const __m128i p01 = _mm_unpacklo_epi64(a.bottom, b.bottom);
  const __m128i p11 = _mm_unpackhi_epi64(a.bottom, b.bottom);
  // A difference times a fraction is at most 255 x 15 = 3825 in size, which fits a signed 16-bit
  // lane. The arithmetic shift rounds down like the scalar form's >>, so both forms give equal
  // bytes.
  const __m128i top =
      _mm_add_epi16(p00, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(p10, p00), fx), 4));
  const __m128i bottom =
      _mm_add_epi16(p01, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(p11, p01), fx), 4));
  return _mm_add_epi16(top, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(bottom, top), fy), 4));
}

inline __m128i Nearest2(const Source& source, std::uint32_t u0, std::uint32_t v0, std::uint32_t u1,
                        std::uint32_t v1) {
  return WidenValues(source.Pixel(affine::NearestIndex(u0), affine::NearestIndex(v0)),
                     source.Pixel(affine::NearestIndex(u1), affine::NearestIndex(v1)));
}

// The two samples combined with the two destination pixels at d (eight bytes, possibly a
// buffer for the last pixel of an odd row).
inline void Combine2(const AffineRun& run, __m128i s, std::uint8_t* d) {
  switch (run.kernel) {
    case AffineKernel::kPlain:
      Narrow2(d, s);
      return;
    case AffineKernel::kDarken:
    case AffineKernel::kConvert: {
      const auto m = static_cast<short>(run.darken);
      // The fourth byte's factor of 256 is undone by the shift by 8, so that byte passes unchanged
      // while the colours are darkened.
      const __m128i factors = _mm_set_epi16(256, m, m, m, 256, m, m, m);
      // The shift must be logical: 200 x 256 = 51200 fits 16 unsigned bits but would read as
      // negative in a signed lane.
      Narrow2(d, _mm_srli_epi16(_mm_mullo_epi16(s, factors), 8));
      return;
    }
    case AffineKernel::kCrossFade: {
      const __m128i dv = Widen2(d);
      const __m128i fade = _mm_set1_epi16(static_cast<short>(run.fade));
      // With fade at most 128 the product is at most 255 x 128 = 32640 in size, so it still fits a
      // signed lane.
      Narrow2(d, _mm_add_epi16(s, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(dv, s), fade), 7)));
      return;
    }
    case AffineKernel::kAlpha: {
      // Lanes 3 and 7 hold the fourth bytes of the two samples. Each picks its own weight, so the
      // two pixels can have different opacity.
      const int a0 = _mm_extract_epi16(s, 3);
      const int a1 = _mm_extract_epi16(s, 7);
      const __m128i dv = Widen2(d);
      Narrow2(d, Lerp7(dv, s, ColourFactors(run.weights[a0 >> 1], run.weights[a1 >> 1])));
      return;
    }
  }
}

// Sampling is a template parameter, so the choice between Bilinear2 and Nearest2 is fixed at
// compile time. The kernel is still chosen in Combine2 for each pair.
template <bool kBilinear>
void RowsWith(const AffineRun& run) {
  const Source source(run.source, run.kernel == AffineKernel::kConvert);
  const AffineMapping& m = run.mapping;
  // Steps are kept unsigned so that the positions wrap as they do in the scalar loop.
  const auto du = static_cast<std::uint32_t>(m.du_dx);
  const auto dv = static_cast<std::uint32_t>(m.dv_dx);
  const auto sample = [&source](std::uint32_t u0, std::uint32_t v0, std::uint32_t u1,
                                std::uint32_t v1) {
    return kBilinear ? Bilinear2(source, u0, v0, u1, v1) : Nearest2(source, u0, v0, u1, v1);
  };
  const std::uint32_t width = run.destination.width;
  for (std::uint32_t y = 0; y < run.destination.height; ++y) {
    const std::uint32_t row = run.first_row + y;
    std::uint32_t u = static_cast<std::uint32_t>(m.uo) + row * static_cast<std::uint32_t>(m.du_dy);
    std::uint32_t v = static_cast<std::uint32_t>(m.vo) + row * static_cast<std::uint32_t>(m.dv_dy);
    std::uint8_t* d = run.destination.Row(y);
    std::uint32_t x = 0;
    // Takes whole pairs only: a width of 5 draws pixels 0 to 3 here and leaves pixel 4 to the
    // block below.
    for (; x + 2 <= width; x += 2, d += 8) {
      Combine2(run, sample(u, v, u + du, v + dv), d);
      u += 2 * du;
      v += 2 * dv;
    }
    if (x < width) {
      // Combine2 works on eight bytes, but only four are left in the row. The buffer stands in for
      // the destination so that nothing beyond the row is read or written.
      alignas(8) std::uint8_t last[8] = {};
      // The old pixel must be copied in first, because the cross-fade and alpha kernels read the
      // destination.
      std::memcpy(last, d, 4);
      // The second sample only fills the other lanes. Its position may lie outside the source,
      // where it reads 0, and its result is dropped.
      Combine2(run, sample(u, v, u + du, v + dv), last);
      std::memcpy(d, last, 4);
    }
  }
}

// The plain kernel with nearest sampling only moves pixels: no lanes needed.
void CopyNearestRows(const AffineRun& run) {
  const Source source(run.source, false);
  const AffineMapping& m = run.mapping;
  const auto du = static_cast<std::uint32_t>(m.du_dx);
  const auto dv = static_cast<std::uint32_t>(m.dv_dx);
  for (std::uint32_t y = 0; y < run.destination.height; ++y) {
    const std::uint32_t row = run.first_row + y;
    std::uint32_t u = static_cast<std::uint32_t>(m.uo) + row * static_cast<std::uint32_t>(m.du_dy);
    std::uint32_t v = static_cast<std::uint32_t>(m.vo) + row * static_cast<std::uint32_t>(m.dv_dy);
    std::uint8_t* d = run.destination.Row(y);
    for (std::uint32_t x = 0; x < run.destination.width; ++x, d += 4, u += du, v += dv) {
      const std::uint32_t pixel = source.Pixel(affine::NearestIndex(u), affine::NearestIndex(v));
      std::memcpy(d, &pixel, 4);
    }
  }
}

// Only plain copying with nearest sampling takes the short path. A plain kernel with bilinear
// sampling still has to blend neighbours, so it goes through RowsWith.
void Rows(const AffineRun& run) {
  if (!run.bilinear && run.kernel == AffineKernel::kPlain) {
    CopyNearestRows(run);
  } else if (run.bilinear) {
    RowsWith<true>(run);
  } else {
    RowsWith<false>(run);
  }
}

void DarkenRows(const ImageDescriptor& destination, const ImageDescriptor& source,
                std::uint32_t darken) {
  const auto m = static_cast<short>(darken);
  // As in Combine2, the 256 in the fourth lanes carries that byte through the shift by 8
  // unchanged.
  const __m128i factors = _mm_set_epi16(256, m, m, m, 256, m, m, m);
  for (std::uint32_t y = 0; y < destination.height; ++y) {
    ForFourPixels<4, 4>(destination.Row(y), source.Row(y), destination.width,
                        [factors](std::uint8_t* d, const std::uint8_t* s) {
                          const __m128i v = Load16(s);
                          const __m128i zero = _mm_setzero_si128();
                          // Products reach at most 65280 while darken is at most 256, so they fit
                          // unsigned lanes and the logical shift brings them back to 0 to 255.
                          const __m128i low = _mm_srli_epi16(
                              _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), factors), 8);
                          const __m128i high = _mm_srli_epi16(
                              _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), factors), 8);
                          // The low half held the first two pixels and the high half the last two,
                          // so packing them in this order restores the pixel order. No lane
                          // exceeds 255, so the saturation changes nothing.
                          Store16(d, _mm_packus_epi16(low, high));
                        });
  }
}

}  // namespace

AffineRowsKernel Sse2AffineRows() { return Rows; }
DarkenRowsKernel Sse2DarkenRows() { return DarkenRows; }

}  // namespace kve
