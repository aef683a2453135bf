/*
 * Creates snowflakes and fireflies, steps the fireflies, and gives the renderer each one's picture
 * and transparency. Constructors draw the start values from the pattern's settings; a firefly then
 * flies in segments, in which Step moves from the previous velocity towards the target and
 * StartSegment picks the next target. Pictures come from the pre-scaled pattern tables, except
 * that a firefly with a blend level composes a glow image of its own. Random numbers come from the
 * calling thread's sequence, so reordering the draws changes the outcome of a seeded run.
 */
#include "display/particles/particles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "display/particles/particle_arithmetic.h"
#include "display/particles/particle_random.h"
#include "foundation/numeric/rounding.h"
#include "graphics/compose.h"

namespace kve {
namespace {

std::uint32_t PhaseSpeed(const ParticleImageRecord& record) {
  return static_cast<std::uint32_t>(record.speed_base() + RandomUpTo(record.speed_random()));
}

// centre ± range per axis.
std::array<std::int32_t, 3> RandomVector(const std::array<std::int32_t, 3>& centre,
                                         const std::array<std::int32_t, 3>& range) {
  std::array<std::int32_t, 3> v{};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // Two draws an axis, x first, and none for a range of 0. Centre 100 with range 20 gives 100 +
    // (0..40) - 20, that is 80 to 120.
    v[axis] = WrapTo32(RandomAround(centre[axis], range[axis]));
  }
  return v;
}

}  // namespace

DCParticle::DCParticle(std::uint32_t particle_kind, std::uint32_t particle_pattern,
                       const ParticleImageRecord* record)
    : kind(particle_kind), pattern(particle_pattern), images(record) {
  phase_speed = PhaseSpeed(*record);
}

const ImageDescriptor* DCParticle::GetImage(std::uint32_t) { return nullptr; }

void DCParticle::ReleaseImage() {}

std::uint32_t DCParticle::GetTransparency() { return transparency; }

void DCParticle::StartSecondAnimation(const ParticleImageRecord& record) {
  second_phase = 0;
  second_phase_speed = PhaseSpeed(record);
  second_frame_count = record.frame_count();
}

DCPSnow::DCPSnow(std::uint32_t snow_pattern)
    : DCParticle(kParticleKindSnow, snow_pattern,
                 &GetParticlePatterns().snow_images[snow_pattern]) {
  const SnowSettings& s = GetParticlePatterns().snow[snow_pattern];
  position = {WrapTo32(RandomAround(0, s.x_range)), s.start_y,
              WrapTo32(RandomAround(0, s.z_range))};
  velocity = RandomVector(s.velocity, s.velocity_random);
  wind_factor = s.wind_factor;
  compose_op = kComposeTransparentAlt;
  transparency = 0;
  alive = 1;
}

const ImageDescriptor* DCPSnow::GetImage(std::uint32_t level) {
  // The frame number is the upper 16 bits of the phase: 0x28000 shows frame 2.
  return images->Image(level, phase >> 16);
}

DCPFirefly::DCPFirefly(std::uint32_t firefly_pattern, const FireflyEnvironment* env)
    : DCParticle(kParticleKindFirefly, firefly_pattern,
                 &GetParticlePatterns().firefly_images[firefly_pattern]),
      environment(env) {
  const FireflySettings& s = GetParticlePatterns().fireflies[firefly_pattern];
  // The base constructor has already drawn the phase speed by now; an undefined pattern draws
  // nothing more and never reaches the line that sets alive.
  if (!s.valid) return;
  life = s.life_base + RandomUpTo(s.life_random);
  position = {WrapTo32(RandomAround(std::int64_t{env->centre_x}, s.start_x_range)),
              WrapTo32(RandomAround(std::int64_t{s.start_y}, env->y_range)),
              WrapTo32(RandomAround(std::int64_t{env->centre_z}, s.start_z_range))};
  target_velocity = RandomVector(s.velocity, s.velocity_random);
  if (env->speed_control != 0) {
    const std::int64_t speed = ApplySpeedControl();
    // A faster firefly lives for fewer steps: life 200 with base 256 and speed 512 becomes 100.
    // With a base of at least 1 the speed cannot be 0, as the random part only adds to it.
    if (env->lifetime_scaling != 0 && env->speed_base >= 1) life = life * env->speed_base / speed;
  }
  // Makes the velocity just drawn the starting one and picks a new target, so the speed control
  // has to come first.
  StartSegment();
  wind_factor = s.wind_factor;
  fade_in = s.fade_in;
  fade_out = s.fade_out;
  compose_op = s.compose_op;
  alive = 1;
}

DCPFirefly::~DCPFirefly() { FreeImage(&glow); }

std::int64_t DCPFirefly::ApplySpeedControl() {
  std::array<std::int32_t, 3>& v = target_velocity;
  double length = std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                            static_cast<double>(v[2]) * v[2]);
  if (length == 0) length = 1;
  auto term = [&](std::size_t axis) {
    // Damping weighs in by the axis's share of the length; 65536 leaves the speed alone. For a
    // velocity of (0, 256, 0) with y damping 32768 the factor is 0.5, so speed 512 gives y = 256.
    // The speed returned is the undamped one.
    return 1 - std::abs(static_cast<double>(v[axis])) / length *
                   (1 - environment->damping[axis] / 65536.0);
  };
  const double factor = term(1) * term(0) * term(2);
  const std::int64_t speed = environment->speed_base + RandomUpTo(environment->speed_random);
  for (std::int32_t& component : v) {
    component = TruncateWrapped(static_cast<double>(component) * static_cast<double>(speed) *
                                factor / length);
  }
  return speed;
}

void DCPFirefly::StartSegment() {
  // The next segment sets out from the velocity the last one aimed at.
  previous_velocity = target_velocity;
  if (environment->turn_mode != 0) {
    target_velocity = TurnVelocity(target_velocity,
                                   RandomAround(environment->turn_base, environment->turn_random));
  } else {
    const FireflySettings& s = GetParticlePatterns().fireflies[pattern];
    target_velocity = RandomVector(s.velocity, s.velocity_random);
    if (environment->speed_control != 0) ApplySpeedControl();
  }
  const FireflySettings& s = GetParticlePatterns().fireflies[pattern];
  // At least 1, so that a fresh segment at step 0 is not already over.
  segment_length = std::max<std::int64_t>(s.segment_base + RandomUpTo(s.segment_random), 1);
  segment_step = 0;
}

std::uint32_t DCPFirefly::Step() {
  DCParticle::Step();
  if (alive == 0) return 0;
  // The age is compared before it is raised: with life 3, the calls that find ages 0, 1 and 2 move
  // the firefly and the next one ends it.
  if (age++ >= life) return 0;
  std::array<std::int32_t, 3> velocity{};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const std::int64_t change =
        ScaledStep(std::int64_t{target_velocity[axis]} - previous_velocity[axis], segment_step,
                   segment_length);
    velocity[axis] = WrapTo32(previous_velocity[axis] + change);
  }
  position = AddWrapped(position, velocity);
  if (segment_step >= segment_length) {
    StartSegment();
  } else if (environment->direction_change != 0) {
    ++segment_step;
  }
  return 1;
}

std::uint32_t DCPFirefly::GetTransparency() {
  if (alive == 0) return 0;
  const std::int64_t remaining = life - age;
  std::int64_t value = 0;
  // 0 is opaque and 256 invisible, and the fade-out wins where both fades overlap. With life 100,
  // fade_out 20 and age 90, 10 steps remain: 256 - 10 * 256 / 20 = 128.
  if (remaining < fade_out) {
    value = 256 - remaining * 256 / fade_out;
  } else if (age < fade_in) {
    value = 256 - age * 256 / fade_in;
  }
  return static_cast<std::uint32_t>(value);
}

const ImageDescriptor* DCPFirefly::GetImage(std::uint32_t level) {
  if (level >= kParticleSizeLevels) return nullptr;
  const ImageDescriptor* base = images->Image(level, phase >> 16);
  if (base == nullptr) return nullptr;
  const ParticlePatternTables& tables = GetParticlePatterns();
  const std::uint32_t blend = tables.second_levels[pattern];
  if (blend == 0) return base;
  // Frees the glow of an earlier call before AllocImage overwrites its descriptor.
  ReleaseImage();
  const ImageDescriptor* second =
      tables.firefly_second_images[pattern].Image(level, second_phase >> 16);
  if (second == nullptr) return base;
  // Large enough for both pictures: 40x30 and 60x20 give 60x30, with the base 10 columns in and
  // the second 5 rows down.
  const std::uint32_t width = std::max(base->width, second->width);
  const std::uint32_t height = std::max(base->height, second->height);
  if (AllocImage(&glow, width, height, base->format) == 0) return nullptr;
  auto centred = [&](const ImageDescriptor& target, const ImageDescriptor& image) {
    ClearRect(target, nullptr);
    ComposeAt(target, static_cast<std::int32_t>((width - image.width) / 2),
              static_cast<std::int32_t>((height - image.height) / 2), image, kComposeCopy, 0,
              false);
  };
  centred(glow, *base);
  if (second->width == width && second->height == height && second->format == glow.format) {
    CrossFadeImages(glow, glow, *second, blend, false);
  } else {
    ScratchImage fitted;
    // Without memory for the fitted copy, the glow stays the base picture alone.
    if (AllocImage(&fitted.image, width, height, glow.format) != 0) {
      centred(fitted.image, *second);
      CrossFadeImages(glow, glow, fitted.image, blend, false);
    }
  }
  return &glow;
}

void DCPFirefly::ReleaseImage() { FreeImage(&glow); }

std::array<std::int32_t, 3> TurnVelocity(const std::array<std::int32_t, 3>& v, std::int64_t angle) {
  // 11796480 is 180 * 65536, so the angle is in degrees as 16.16. The same angle turns the vector
  // about x, then y, then z, rounding only at the end: 90 degrees (5898240) takes (256, 0, 0) to
  // (0, 0, -256).
  const double radians = static_cast<double>(angle) * std::numbers::pi / 11796480.0;
  const double s = std::sin(radians);
  const double c = std::cos(radians);
  const double x = v[0];
  const double y = v[1];
  const double z = v[2];
  const double y1 = c * y - s * z;
  const double z1 = c * z + s * y;
  const double z2 = c * z1 - s * x;
  const double x1 = s * z1 + c * x;
  const double y2 = c * y1 + s * x1;
  const double x2 = c * x1 - s * y1;
  return {RoundHalfAway(x2), RoundHalfAway(y2), RoundHalfAway(z2)};
}

}  // namespace kve
