// Truncating quotients (as the / operator gives them) of many 64-bit divisions at once. The
// AVX2 and AVX-512 builds divide in double precision where that is exact: with the numerator
// and the denominator each at most 2^50 in size, the correctly rounded quotient can never reach
// the next whole number (that would take |denominator| * (|quotient| + 1) >= 2^53), so
// truncating it gives the integer quotient. Their other lanes are divided as integers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/compose_kernels.h"

namespace kve {

// quotients[i] = numerators[i] / denominators[i] for i below count; no denominator is 0.
using DivideEachKernel = void (*)(const std::int64_t* numerators, const std::int64_t* denominators,
                                  std::int64_t* quotients, std::size_t count);

// For the vector builds: the operands within which doubles divide exactly, and the number whose
// bits, added to a 64-bit integer within 2^51 in size, are those of a double that less the
// number itself is the integer (the way to and from doubles where the processor has none).
inline constexpr std::int64_t kExactDivisionLimit = std::int64_t{1} << 50;
inline constexpr double kConversionMagic = 6755399441055744.0;  // 1.5 * 2^52
inline constexpr std::int64_t kConversionMagicBits = 0x4338000000000000;

// The build of a kind (the widest one it has: SSE2 has none of its own).
DivideEachKernel FindDivideEach(ComposeKernelKind kind);

void DivideEachScalar(const std::int64_t* numerators, const std::int64_t* denominators,
                      std::int64_t* quotients, std::size_t count);
void DivideEachAvx2(const std::int64_t* numerators, const std::int64_t* denominators,
                    std::int64_t* quotients, std::size_t count);
void DivideEachAvx512(const std::int64_t* numerators, const std::int64_t* denominators,
                      std::int64_t* quotients, std::size_t count);

}  // namespace kve
