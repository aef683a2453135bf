// Only code compiled for AVX2 is in this file, so that none of it can stand in for code of the
// other builds.
#include "media/movies/video_pixel_copy_avx2.h"

#include <immintrin.h>

namespace kve {

__attribute__((target("avx2"))) int CopyRgb32Avx2(const std::uint8_t* source,
                                                  std::uint8_t* destination, int columns) {
  const __m256i mask = _mm256_set1_epi32(0x00FFFFFF);
  int x = 0;
  for (; x + 32 <= columns; x += 32) {
    for (int part = 0; part < 4; ++part) {
      const int at = (x + 8 * part) * 4;
      const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + at));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + at),
                          _mm256_and_si256(pixels, mask));
    }
  }
  return x;
}

}  // namespace kve
