// The particles: DCParticle holds what every particle has (pattern, 24.8 position, animation
// phases, compose operation), DCPSnow falls at a constant velocity, DCPFirefly flies in segments
// from one velocity toward the next, fades in and out, and may glow with a second image.
#pragma once

#include <array>
#include <cstdint>

#include "display/particles/particle_arithmetic.h"
#include "display/particles/particle_patterns.h"
#include "graphics/image_descriptor.h"

namespace kve {

// One firefly pattern's surroundings inside a particle control (script values after the shift).
struct FireflyEnvironment {
  std::int32_t centre_x = 0;
  std::int32_t y_range = 0;
  std::int32_t centre_z = 0;
  std::int32_t speed_control = 0;
  std::int32_t speed_base = 0;
  std::int32_t speed_random = 0;
  std::array<std::int32_t, 3> damping{};  // 16.16, 0x10000 = none
  std::int32_t lifetime_scaling = 0;
  std::int32_t direction_change = 1;
  std::int32_t turn_mode = 0;
  std::int32_t turn_base = 0;  // 16.16 degrees
  std::int32_t turn_random = 0;
};

class DCParticle {
 public:
  DCParticle(std::uint32_t kind, std::uint32_t pattern, const ParticleImageRecord* images);
  virtual ~DCParticle() = default;
  DCParticle(const DCParticle&) = delete;
  DCParticle& operator=(const DCParticle&) = delete;

  // The image at the size level for the current frame, or null.
  virtual const ImageDescriptor* GetImage(std::uint32_t level);
  // Frees what GetImage made for this drawing.
  virtual void ReleaseImage();
  // 0 opaque .. 256 invisible.
  virtual std::uint32_t GetTransparency();
  // Advances the animation; 0 when the particle has ended. Each kind has its own step, called
  // on the particle as that kind.
  std::uint32_t Step() {
    phase = AdvancePhase(phase, phase_speed, images->frame_count());
    second_phase = AdvancePhase(second_phase, second_phase_speed, second_frame_count);
    return alive;
  }

  // Restarts the second animation from the record.
  void StartSecondAnimation(const ParticleImageRecord& record);

  std::uint32_t kind;
  std::uint32_t pattern;
  std::uint32_t alive = 0;
  std::array<std::int32_t, 3> position{};
  std::int32_t wind_factor = 0;
  std::uint32_t phase = 0;  // 16.16 frames
  std::uint32_t second_phase = 0;
  std::uint32_t phase_speed = 0;
  std::uint32_t second_phase_speed = 0;
  std::uint32_t second_frame_count = 0;
  const ParticleImageRecord* images;
  std::uint32_t compose_op = 0;
  std::uint32_t transparency = 0;
};

class DCPSnow final : public DCParticle {
 public:
  explicit DCPSnow(std::uint32_t pattern);
  const ImageDescriptor* GetImage(std::uint32_t level) override;
  std::uint32_t Step() {
    DCParticle::Step();
    position = AddWrapped(position, velocity);
    return alive;
  }

  std::array<std::int32_t, 3> velocity{};
};

class DCPFirefly final : public DCParticle {
 public:
  DCPFirefly(std::uint32_t pattern, const FireflyEnvironment* environment);
  ~DCPFirefly() override;
  const ImageDescriptor* GetImage(std::uint32_t level) override;
  void ReleaseImage() override;
  std::uint32_t GetTransparency() override;
  std::uint32_t Step();

  const FireflyEnvironment* environment;
  std::int64_t life = 0;  // steps
  std::int64_t age = 0;
  std::array<std::int32_t, 3> previous_velocity{};
  std::array<std::int32_t, 3> target_velocity{};
  std::int64_t segment_length = 1;
  std::int64_t segment_step = 0;
  std::int32_t fade_in = 1;
  std::int32_t fade_out = 1;
  ImageDescriptor glow;  // owned; no pixels when none

 private:
  // The target velocity set to the chosen speed; the speed drawn.
  std::int64_t ApplySpeedControl();
  void StartSegment();
};

// The velocity turned by the 16.16-degree angle about the x, then y, then z axis, each component
// rounded half away from zero.
std::array<std::int32_t, 3> TurnVelocity(const std::array<std::int32_t, 3>& v, std::int64_t angle);

}  // namespace kve
