/*
 * Builds plain-coloured pictures and turns pattern settings given in pixels into the fixed-point
 * arrays that the pattern setters take. Pictures belong to the object that made them, while
 * patterns go into tables shared by the whole program, so a test has to clear those between uses.
 */
#include "tests/display/particle_test_support.h"

namespace kve::testing {

// The descriptors kept in frames_ are the ones the destructor frees, so the pixels last just as
// long as this object.
ParticleFrames::ParticleFrames(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                               const std::vector<std::uint32_t>& colours) {
  for (std::uint32_t colour : colours) {
    ImageDescriptor frame;
    AllocImage(&frame, width, height, format);
    FillImageRect(frame, nullptr, colour);
    frames_.push_back(frame);
  }
}

ParticleFrames::~ParticleFrames() {
  for (ImageDescriptor& frame : frames_) FreeImage(&frame);
}

namespace {

// Pixels as scripts pass them: 16.16.
std::int32_t Px(std::int32_t pixels) { return static_cast<std::int32_t>(pixels * 65536u); }

}  // namespace

void DefineSnow(std::uint32_t pattern, const SnowPattern& s) {
  // The setter reads the values by position, so their order matters. Px multiplies as unsigned,
  // which keeps negative pixels defined: -1 becomes -65536. The wind factor has 8 fraction bits
  // already and needs 8 more: 256 << 8 is 65536, or 1.0.
  const std::array<std::int32_t, 10> values = {Px(s.x_range),
                                               Px(s.start_y),
                                               Px(s.z_range),
                                               Px(s.velocity[0]),
                                               Px(s.velocity[1]),
                                               Px(s.velocity[2]),
                                               Px(s.velocity_random[0]),
                                               Px(s.velocity_random[1]),
                                               Px(s.velocity_random[2]),
                                               s.wind_factor << 8};
  SetSnowPattern(pattern, values);
}

void DefineFirefly(std::uint32_t pattern, const FireflyPattern& f) {
  // Lives, segments, fades and the compose operation are plain numbers and go in unscaled; only
  // lengths and speeds pass through Px.
  const std::array<std::int32_t, 17> values = {f.life_base,
                                               f.life_random,
                                               Px(f.start_x_range),
                                               Px(f.start_y),
                                               Px(f.start_z_range),
                                               Px(f.velocity[0]),
                                               Px(f.velocity[1]),
                                               Px(f.velocity[2]),
                                               Px(f.velocity_random[0]),
                                               Px(f.velocity_random[1]),
                                               Px(f.velocity_random[2]),
                                               f.segment_base,
                                               f.segment_random,
                                               f.wind_factor << 8,
                                               f.fade_in,
                                               f.fade_out,
                                               f.compose_op};
  SetFireflyPattern(pattern, values);
}

void ClearParticlePatterns() {
  // The release runs while the tables still hold their entries; the fills then put back the
  // default values.
  ReleaseParticlePatterns();
  ParticlePatternTables& tables = GetParticlePatterns();
  tables.snow.fill({});
  tables.fireflies.fill({});
}

}  // namespace kve::testing
