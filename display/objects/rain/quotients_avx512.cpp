// The AVX-512 build of DivideEach: eight quotients per step, with the foundation instructions
// only (so the conversions go through the conversion number, as in the AVX2 build).
//
// Only code compiled for AVX-512 is in this file, every function with its own target attribute,
// so that nothing of it can stand in for code of the other builds; the dispatcher calls it only
// where the processor and the system run AVX-512.
#include <immintrin.h>

#include "display/objects/rain/quotients.h"

// GCC's AVX-512 intrinsics fill the lanes a full-width operation never reads from a variable
// initialised with itself, which its flow analysis then reports as possibly uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define KVE_AVX512 __attribute__((target("avx2,avx512f,avx512bw")))

namespace kve {
namespace {

KVE_AVX512 inline __m512d ToDoubles(__m512i v) {
  return _mm512_sub_pd(
      _mm512_castsi512_pd(_mm512_add_epi64(v, _mm512_set1_epi64(kConversionMagicBits))),
      _mm512_set1_pd(kConversionMagic));
}

KVE_AVX512 inline __m512i ToIntegers(__m512d v) {
  return _mm512_sub_epi64(_mm512_castpd_si512(_mm512_add_pd(v, _mm512_set1_pd(kConversionMagic))),
                          _mm512_set1_epi64(kConversionMagicBits));
}

// The lanes whose value lies within the exact limit in size (the smallest 64-bit number keeps
// its sign under abs, and is far beyond it as an unsigned number).
KVE_AVX512 inline __mmask8 WithinLimit(__m512i v) {
  return _mm512_cmple_epu64_mask(_mm512_abs_epi64(v), _mm512_set1_epi64(kExactDivisionLimit));
}

}  // namespace

KVE_AVX512 void DivideEachAvx512(const std::int64_t* numerators, const std::int64_t* denominators,
                                 std::int64_t* quotients, std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m512i n = _mm512_loadu_si512(numerators + i);
    const __m512i d = _mm512_loadu_si512(denominators + i);
    const __m512d quotient = _mm512_div_pd(ToDoubles(n), ToDoubles(d));
    const __m512d truncated =
        _mm512_roundscale_pd(quotient, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    _mm512_storeu_si512(quotients + i, ToIntegers(truncated));
    const unsigned exact = WithinLimit(n) & WithinLimit(d);
    if (exact == 0xFF) continue;
    for (std::size_t k = 0; k < 8; ++k) {
      if ((exact & (1u << k)) == 0) quotients[i + k] = numerators[i + k] / denominators[i + k];
    }
  }
  DivideEachScalar(numerators + i, denominators + i, quotients + i, count - i);
}

}  // namespace kve
