/*
 * Picks the division kernel for a processor kind and supplies the scalar one, which the vector
 * builds also call for the tail too short for a whole vector.
 */
#include "display/objects/rain/quotients.h"

namespace kve {

DivideEachKernel FindDivideEach(ComposeKernelKind kind) {
  if (kind == ComposeKernelKind::kAvx512) return DivideEachAvx512;
  if (kind == ComposeKernelKind::kAvx2) return DivideEachAvx2;
  return DivideEachScalar;
}

void DivideEachScalar(const std::int64_t* numerators, const std::int64_t* denominators,
                      std::int64_t* quotients, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) quotients[i] = numerators[i] / denominators[i];
}

}  // namespace kve
