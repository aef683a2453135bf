// The SSE2 mosaic tiles: row sums in 16-bit lanes (which wrap as the mean's sums do) and tiles
// written four pixels per step.
#include "graphics/kernels/lanes_sse2.h"
#include "graphics/kernels/mosaic.h"

namespace kve {
namespace {

using namespace lanes;

std::uint32_t Mean(const ImageDescriptor& tile) {
  MosaicMean mean(tile.width, tile.height);
  const __m128i zero = _mm_setzero_si128();
  for (std::uint32_t y = 0; y < tile.height; ++y) {
    const std::uint8_t* row = tile.Row(y);
    __m128i sums = zero;
    std::uint32_t x = 0;
    for (; x + 4 <= tile.width; x += 4) {
      const __m128i v = Load16(row + 4 * x);
      // Each half of the load widens to two pixels, so lanes 0-3 and lanes 4-7 gather two separate
      // partial sums per channel.
      sums = _mm_add_epi16(sums,
                           _mm_add_epi16(_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)));
    }
    // The last one to three pixels are widened singly, as a 16-byte load would run past the tile;
    // they add to the low lanes only.
    for (; x < tile.width; ++x) sums = _mm_add_epi16(sums, Widen1(row + 4 * x));
    // Folds the high partial sums onto the low ones; only lanes 0-3 count afterwards.
    sums = _mm_add_epi16(sums, _mm_srli_si128(sums, 8));
    alignas(16) std::uint16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
    mean.AddRow({lanes[0], lanes[1], lanes[2], lanes[3]});
  }
  return mean.Value();
}

void Fill(const ImageDescriptor& tile, std::uint32_t value, std::uint32_t level) {
  const __m128i v = _mm_set1_epi32(static_cast<int>(value));
  const __m128i zero = _mm_setzero_si128();
  const __m128i v16 = _mm_unpacklo_epi8(v, zero);
  // At most 255 x 16 = 4080, so it stays positive as a signed 16-bit factor. With the shift by 4
  // inside Lerp12 it turns the >> 16 into a division by 256.
  const __m128i l = _mm_set1_epi16(static_cast<short>(level << 4));
  for (std::uint32_t y = 0; y < tile.height; ++y) {
    // The row is passed as both inputs and the second is ignored: out already holds the old
    // destination pixels, in the tail buffer too.
    ForFourPixels<4, 4>(tile.Row(y), tile.Row(y), tile.width,
                        [&](std::uint8_t* out, const std::uint8_t*) {
                          const __m128i dv = Load16(out);
                          const __m128i low = Lerp12(v16, _mm_unpacklo_epi8(dv, zero), l);
                          const __m128i high = Lerp12(v16, _mm_unpackhi_epi8(dv, zero), l);
                          Store16(out, _mm_packus_epi16(low, high));
                        });
  }
}

constexpr MosaicTiles kTiles{Mean, Fill};

}  // namespace

const MosaicTiles& Sse2MosaicTiles() { return kTiles; }

}  // namespace kve
