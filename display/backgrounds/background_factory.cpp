#include "display/backgrounds/background_factory.h"

#include "display/backgrounds/dsp_obj_back_n.h"

namespace kve {

std::unique_ptr<CDspObjBack> CreateBackgroundObject(std::uint32_t kind) {
  // Kinds 2 to 12 are made here once their classes exist; until then every kind is the single
  // picture.
  (void)kind;
  return std::make_unique<CDspObjBackN>();
}

}  // namespace kve
