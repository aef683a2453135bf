// The SSE2 filters of the centred stretch: the area filter multiplies whole pixels by
// table-broadcast weights in 16-bit lanes with saturating sums; the box average sums the bytes
// of a pixel in 32-bit lanes, with transparent pixels masked out of the colour; the bilinear
// filter weighs a pixel pair per multiply-add and blends the two rows in 32-bit lanes.
#include <algorithm>
#include <vector>

#include "graphics/kernels/lanes_sse2.h"
#include "graphics/resampling/resampling_filters.h"

namespace kve {
namespace {

using namespace lanes;

std::uint32_t Area(const ImageDescriptor& source, const ResampleBox& box, std::uint32_t u,
                   std::uint32_t v) {
  resampling::AreaBox b;
  if (!resampling::ClipAreaBox(&b, source, box, u, v)) return 0;
  __m128i sums = _mm_setzero_si128();
  resampling::ForEachCell(source, b, [&sums](const std::uint8_t* p, const LevelRow& weight) {
    const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(weight.lane));
    sums = _mm_adds_epu16(sums, _mm_mullo_epi16(Widen1(p), w));
  });
  const __m128i bytes = _mm_srli_epi16(sums, 8);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(bytes, bytes)));
}

std::uint32_t Box(const ImageDescriptor& source, const ResampleBox& box, std::uint32_t u,
                  std::uint32_t v) {
  resampling::PixelBox b;
  if (!resampling::ClipPixelBox(&b, source, box, u, v)) return 0;
  const bool every = source.format == kPixel24;
  // Lanes: blue, green, red sums of the contributing pixels, then the count of them; the alpha
  // sum over all pixels apart.
  __m128i sums = _mm_setzero_si128();
  __m128i alphas = _mm_setzero_si128();
  const __m128i colour_and_count = _mm_set_epi32(1, 0, 0, 0);
  const __m128i colour_lanes = _mm_set_epi32(0, -1, -1, -1);
  for (std::uint64_t r = b.r0; r < b.r1; ++r) {
    const std::uint8_t* p = source.Row(static_cast<std::uint32_t>(r)) + b.c0 * 4;
    for (std::uint64_t c = b.c0; c < b.c1; ++c, p += 4) {
      const __m128i pixel = BytesToDwords(Load4(p));
      alphas = _mm_add_epi32(alphas, pixel);
      if (!every && p[3] == 0) continue;
      sums =
          _mm_add_epi32(sums, _mm_or_si128(_mm_and_si128(pixel, colour_lanes), colour_and_count));
    }
  }
  alignas(16) std::uint32_t s[4];
  alignas(16) std::uint32_t a[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(s), sums);
  _mm_store_si128(reinterpret_cast<__m128i*>(a), alphas);
  const std::uint64_t count = (b.c1 - b.c0) * (b.r1 - b.r0);
  const std::uint32_t divisor = std::max<std::uint32_t>(s[3], 1);
  std::uint32_t out = static_cast<std::uint32_t>(a[3] / count) << 24;
  for (int i = 0; i < 3; ++i) out |= (s[i] / divisor) << (8 * i);
  return out;
}

template <SampleKernel kSample>
void RowsWith(const FilteredRun& run) {
  std::uint32_t v = run.v;
  for (std::uint32_t y = 0; y < run.destination.height; ++y, v += run.dy) {
    std::uint8_t* d = run.destination.Row(y);
    std::uint32_t u = run.u0;
    for (std::uint32_t x = 0; x < run.destination.width; ++x, d += 4, u += run.dx) {
      Store4(d, _mm_cvtsi32_si128(static_cast<int>(kSample(run.source, run.box, u, v))));
    }
  }
}

// The bytes of two neighbouring pixels (eight bytes) as 16-bit pairs (first, second) per byte.
inline __m128i BytePairs(const std::uint8_t* p) {
  const __m128i wide =
      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  return _mm_unpacklo_epi16(wide, _mm_srli_si128(wide, 8));
}

// (a x wa + b x wb) >> 16 in four unsigned 32-bit lanes whose products stay below 2^32.
inline __m128i Blend32(__m128i a, __m128i wa, __m128i b, __m128i wb) {
  const __m128i even = _mm_add_epi64(_mm_mul_epu32(a, wa), _mm_mul_epu32(b, wb));
  const __m128i odd = _mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(a, 32), wa),
                                    _mm_mul_epu32(_mm_srli_epi64(b, 32), wb));
  return _mm_or_si128(_mm_srli_epi64(even, 16), _mm_slli_epi64(_mm_srli_epi64(odd, 16), 32));
}

// Every row walks the same columns: their indices and fractions are worked out once.
void BilinearRows(const FilteredRun& run) {
  const ImageDescriptor& source = run.source;
  const std::uint32_t width = run.destination.width;
  std::vector<std::uint32_t> positions(width);
  std::uint32_t u = run.u0;
  for (std::uint32_t& position : positions) {
    position = u;
    u += run.dx;
  }
  std::uint32_t v = run.v;
  for (std::uint32_t y = 0; y < run.destination.height; ++y, v += run.dy) {
    std::uint8_t* d = run.destination.Row(y);
    const std::uint64_t r = v >> 16;
    const int fy = static_cast<int>((v >> 8) & 0xFF);
    const __m128i wy0 = _mm_set1_epi32(256 - fy);
    const __m128i wy1 = _mm_set1_epi32(fy);
    const bool rows_inside = r + 1 < source.height;
    const std::uint8_t* top = rows_inside ? source.Row(static_cast<std::uint32_t>(r)) : nullptr;
    for (std::uint32_t x = 0; x < width; ++x, d += 4) {
      const std::uint32_t position = positions[x];
      const std::uint64_t c = position >> 16;
      if (!rows_inside || c + 1 >= source.width) {
        Store4(d, _mm_cvtsi32_si128(static_cast<int>(resampling::Bilinear8(source, position, v))));
        continue;
      }
      const int fx = static_cast<int>((position >> 8) & 0xFF);
      const __m128i wx = _mm_set1_epi32((fx << 16) | (256 - fx));
      const std::uint8_t* p = top + c * 4;
      const __m128i upper = _mm_madd_epi16(BytePairs(p), wx);
      const __m128i lower = _mm_madd_epi16(BytePairs(p + source.pitch), wx);
      Store4(d, DwordsToBytes(Blend32(upper, wy0, lower, wy1)));
    }
  }
}

void Rows(const FilteredRun& run) {
  switch (run.filter) {
    case ResampleFilter::kBilinear:
      return BilinearRows(run);
    case ResampleFilter::kArea:
      return RowsWith<Area>(run);
    case ResampleFilter::kBox:
      return RowsWith<Box>(run);
  }
}

}  // namespace

FilteredRowsKernel Sse2FilteredRows() { return Rows; }
SampleKernel Sse2SampleArea() { return Area; }
SampleKernel Sse2SampleBox() { return Box; }

}  // namespace kve
