// What Render keeps of one projected particle between its phases.
#pragma once

#include <cstdint>

#include "display/particles/particle_control.h"

namespace kve {

struct DCParticleControl::Record {
  std::int32_t x;  // view space, 24.8
  std::int32_t y;
  std::int32_t depth;
  std::uint32_t slot;
  DCParticle* particle;
  const ImageDescriptor* image;
  std::uint32_t level;  // the compose level: the particle's transparency
  std::int64_t left;    // in the layer
  std::int64_t top;
  std::uint32_t layer;  // kNoLayer until placed in one
};

}  // namespace kve
