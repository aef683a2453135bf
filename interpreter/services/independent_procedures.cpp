/*
 * Keeps the pointer to the registry in use, which is never null, and the step mode. The two are
 * separate, so changing the registry leaves the mode as it was.
 */
#include "interpreter/services/independent_procedures.h"

namespace kve {
namespace {

IndependentProcedures empty_registry;
IndependentProcedures* installed = &empty_registry;
std::uint32_t step_mode = 0;

}  // namespace

IndependentProcedures& IndependentProcs() { return *installed; }

void SetIndependentProcedures(IndependentProcedures* procedures) {
  installed = procedures != nullptr ? procedures : &empty_registry;
}

std::uint32_t GetIndependentProcMode() { return step_mode; }

std::uint32_t SetIndependentProcMode(std::uint32_t mode) {
  if (mode > 1) return 0;
  step_mode = mode;
  return 1;
}

}  // namespace kve
