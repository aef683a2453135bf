// Making the background object of a kind: every kind number has its class; a number without one
// gets the single-picture background.
#pragma once

#include <cstdint>
#include <memory>

#include "display/backgrounds/dsp_obj_back.h"

namespace kve {

std::unique_ptr<CDspObjBack> CreateBackgroundObject(std::uint32_t kind);

}  // namespace kve
