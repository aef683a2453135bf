// The AVX2 build of DivideEach: four quotients per step. AVX2 converts no 64-bit integers to
// doubles or back: both ways go through the conversion number.
//
// Only code compiled for AVX2 is in this file, every function with its own target attribute, so
// that nothing of it can stand in for code of the other builds; the dispatcher calls it only
// where the processor runs AVX2.
#include <immintrin.h>

#include "display/objects/rain/quotients.h"

#define KVE_AVX2 __attribute__((target("avx2")))

namespace kve {
namespace {

KVE_AVX2 inline __m256d ToDoubles(__m256i v) {
  return _mm256_sub_pd(
      _mm256_castsi256_pd(_mm256_add_epi64(v, _mm256_set1_epi64x(kConversionMagicBits))),
      _mm256_set1_pd(kConversionMagic));
}

KVE_AVX2 inline __m256i ToIntegers(__m256d v) {
  return _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(v, _mm256_set1_pd(kConversionMagic))),
                          _mm256_set1_epi64x(kConversionMagicBits));
}

// All ones in the lanes whose value lies within the exact limit in size.
KVE_AVX2 inline __m256i WithinLimit(__m256i v) {
  return _mm256_and_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(kExactDivisionLimit + 1), v),
                          _mm256_cmpgt_epi64(v, _mm256_set1_epi64x(-kExactDivisionLimit - 1)));
}

}  // namespace

KVE_AVX2 void DivideEachAvx2(const std::int64_t* numerators, const std::int64_t* denominators,
                             std::int64_t* quotients, std::size_t count) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(numerators + i));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(denominators + i));
    const __m256d quotient = _mm256_div_pd(ToDoubles(n), ToDoubles(d));
    const __m256d truncated = _mm256_round_pd(quotient, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(quotients + i), ToIntegers(truncated));
    const int exact =
        _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_and_si256(WithinLimit(n), WithinLimit(d))));
    if (exact == 0xF) continue;
    for (std::size_t k = 0; k < 4; ++k) {
      if ((exact & (1 << k)) == 0) quotients[i + k] = numerators[i + k] / denominators[i + k];
    }
  }
  DivideEachScalar(numerators + i, denominators + i, quotients + i, count - i);
}

}  // namespace kve
