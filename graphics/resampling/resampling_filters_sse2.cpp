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

// The filter is one exact weighted sum, (sum of p x wx x wy) >> 16, so the two rows may be
// blended first: per destination row every source column needed becomes
// p(c, r) x (256 - fy) + p(c, r + 1) x fy in 16-bit lanes, and each pixel then weighs two of
// those columns by its own fx in 32-bit products. Pixels whose right or lower neighbours lie
// outside the source take the scalar filter.
void BilinearRows(const FilteredRun& run) {
  const ImageDescriptor& source = run.source;
  const std::uint32_t width = run.destination.width;
  std::vector<std::uint32_t> positions(width);
  std::uint64_t first = UINT64_MAX;
  std::uint64_t last = 0;
  std::uint32_t u = run.u0;
  for (std::uint32_t& position : positions) {
    position = u;
    const std::uint64_t c = u >> 16;
    if (c + 1 < source.width) {
      first = std::min(first, c);
      last = std::max(last, c + 1);
    }
    u += run.dx;
  }
  // Blended columns first .. last, four 16-bit lanes each; per pixel the offset of its column
  // pair there (or the scalar filter) and its weights (256 - fx) x 4, fx x 4.
  std::vector<std::uint16_t> columns(first <= last ? (last - first + 2) * 4 : 0);
  constexpr std::uint32_t kScalar = UINT32_MAX;
  std::vector<std::uint32_t> offsets(width);
  std::vector<LevelRow> weights(width);
  for (std::uint32_t x = 0; x < width; ++x) {
    const std::uint64_t c = positions[x] >> 16;
    offsets[x] = c + 1 < source.width ? static_cast<std::uint32_t>((c - first) * 4) : kScalar;
    const auto fx = static_cast<std::uint16_t>((positions[x] >> 8) & 0xFF);
    for (int lane = 0; lane < 4; ++lane) {
      weights[x].lane[lane] = static_cast<std::uint16_t>(256 - fx);
      weights[x].lane[lane + 4] = fx;
    }
  }
  std::uint32_t v = run.v;
  for (std::uint32_t y = 0; y < run.destination.height; ++y, v += run.dy) {
    std::uint8_t* d = run.destination.Row(y);
    const std::uint64_t r = v >> 16;
    const bool rows_inside = r + 1 < source.height && !columns.empty();
    if (rows_inside) {
      const auto fy = static_cast<short>((v >> 8) & 0xFF);
      const __m128i wy0 = _mm_set1_epi16(static_cast<short>(256 - fy));
      const __m128i wy1 = _mm_set1_epi16(fy);
      const std::uint8_t* upper = source.Row(static_cast<std::uint32_t>(r)) + first * 4;
      const std::uint8_t* lower = upper + source.pitch;
      std::uint16_t* out = columns.data();
      for (std::uint64_t c = first; c <= last; c += 2, upper += 8, lower += 8, out += 8) {
        __m128i blended;
        if (c + 1 <= last) {
          blended = _mm_add_epi16(_mm_mullo_epi16(Widen2(upper), wy0),
                                  _mm_mullo_epi16(Widen2(lower), wy1));
        } else {
          blended = _mm_add_epi16(_mm_mullo_epi16(Widen1(upper), wy0),
                                  _mm_mullo_epi16(Widen1(lower), wy1));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), blended);
      }
    }
    const auto weigh = [&](std::uint32_t x) {
      const __m128i pair =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns.data() + offsets[x]));
      const __m128i wx = _mm_load_si128(reinterpret_cast<const __m128i*>(weights.data()) + x);
      const __m128i low = _mm_mullo_epi16(pair, wx);
      const __m128i high = _mm_mulhi_epu16(pair, wx);
      return _mm_srli_epi32(
          _mm_add_epi32(_mm_unpacklo_epi16(low, high), _mm_unpackhi_epi16(low, high)), 16);
    };
    std::uint32_t x = 0;
    if (rows_inside) {
      for (; x + 2 <= width && offsets[x] != kScalar && offsets[x + 1] != kScalar; x += 2) {
        const __m128i words = _mm_packs_epi32(weigh(x), weigh(x + 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x * 4), _mm_packus_epi16(words, words));
      }
    }
    for (; x < width; ++x) {
      const __m128i pixel =
          rows_inside && offsets[x] != kScalar
              ? DwordsToBytes(weigh(x))
              : _mm_cvtsi32_si128(static_cast<int>(resampling::Bilinear8(source, positions[x], v)));
      Store4(d + x * 4, pixel);
    }
  }
}

void Rows(const FilteredRun& run) {
  switch (run.filter) {
    case ResampleFilter::kBilinear:
      return BilinearRows(run);
    case ResampleFilter::kArea:
      return resampling::SampleRows<Area>(run);
    case ResampleFilter::kBox:
      return resampling::SampleRows<Box>(run);
  }
}

}  // namespace

FilteredRowsKernel Sse2FilteredRows() { return Rows; }
SampleKernel Sse2SampleArea() { return Area; }
SampleKernel Sse2SampleBox() { return Box; }

}  // namespace kve
