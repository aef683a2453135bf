// Pictures, pattern settings and a clock for the particle tests.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "display/particles/particle_patterns.h"
#include "graphics/image_descriptor.h"

namespace kve::testing {

// The clock a particle control reads in the tests.
inline std::uint64_t particle_now = 0;
inline std::uint64_t ParticleTestClock() { return particle_now; }

// Frames of one size and format, each filled with its own colour.
class ParticleFrames {
 public:
  ParticleFrames(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                 const std::vector<std::uint32_t>& colours);
  ~ParticleFrames();
  ParticleFrames(const ParticleFrames&) = delete;
  ParticleFrames& operator=(const ParticleFrames&) = delete;
  const std::vector<ImageDescriptor>& frames() const { return frames_; }

 private:
  std::vector<ImageDescriptor> frames_;
};

// Snow settings in pixels (scripts pass them as 16.16: stored, they are 24.8); the wind factor in
// 1/256 (256: the wind's own speed).
struct SnowPattern {
  std::int32_t x_range = 0;
  std::int32_t start_y = 100;
  std::int32_t z_range = 0;
  std::array<std::int32_t, 3> velocity{};
  std::array<std::int32_t, 3> velocity_random{};
  std::int32_t wind_factor = 0;
};
void DefineSnow(std::uint32_t pattern, const SnowPattern& snow);

// The same units; life, segments and fades in steps.
struct FireflyPattern {
  std::int32_t life_base = 1000;
  std::int32_t life_random = 0;
  std::int32_t start_x_range = 0;
  std::int32_t start_y = 100;
  std::int32_t start_z_range = 0;
  std::array<std::int32_t, 3> velocity{};
  std::array<std::int32_t, 3> velocity_random{};
  std::int32_t segment_base = 4;
  std::int32_t segment_random = 0;
  std::int32_t wind_factor = 0;
  std::int32_t fade_in = 1;
  std::int32_t fade_out = 1;
  std::int32_t compose_op = 32;
};
void DefineFirefly(std::uint32_t pattern, const FireflyPattern& firefly);

// Every pattern table back to empty (also between tests).
void ClearParticlePatterns();

}  // namespace kve::testing
