/*
 * Produces the wind for each simulation step by alternating two phases: holding previous, then
 * blending linearly from previous to target. When a blend ends, target becomes previous and a new
 * target is drawn. Phase lengths are counted in steps, so Prepare must have converted the times
 * before StartPhase uses them.
 */
#include "display/particles/particle_env.h"

#include "display/particles/particle_random.h"

namespace kve {

bool DCParticleEnvAir::Prepare() {
  if (interval == 0) return false;
  // Division drops the remainder: 25 ms at an interval of 10 gives 2 steps.
  hold_base_steps = hold_base / std::int64_t{interval};
  hold_random_steps = hold_random / std::int64_t{interval};
  change_base_steps = change_base / std::int64_t{interval};
  change_random_steps = change_random / std::int64_t{interval};
  return true;
}

std::array<std::int32_t, 3> DCParticleEnvAir::RandomWind() const {
  std::array<std::int32_t, 3> w{};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    w[axis] = static_cast<std::int32_t>(RandomAround(base[axis], range[axis]));
  }
  return w;
}

void DCParticleEnvAir::StartPhase(std::uint32_t next) {
  phase = next;
  position = 0;
  length = next == 0 ? hold_base_steps + RandomUpTo(hold_random_steps)
                     : change_base_steps + RandomUpTo(change_random_steps);
  // Times shorter than one interval give 0 steps; the minimum of 1 also keeps Update from dividing
  // by zero.
  if (length < 1) length = 1;
}

void DCParticleEnvAir::Set(bool enable, const std::array<std::int32_t, 3>& wind_base,
                           const std::array<std::int32_t, 3>& wind_range, std::int32_t hold,
                           std::int32_t hold_spread, std::int32_t change,
                           std::int32_t change_spread) {
  base = wind_base;
  range = wind_range;
  hold_base = hold;
  hold_random = hold_spread;
  change_base = change;
  change_random = change_spread;
  requested_ = enable;
  enabled = enable && Prepare() ? 1 : 0;
  if (enabled == 0) return;
  previous = RandomWind();
  target = RandomWind();
  StartPhase(0);
}

void DCParticleEnvAir::SetInterval(std::uint32_t ms) {
  interval = ms;
  // The running phase keeps its length in steps; the new counts apply from the next StartPhase.
  enabled = requested_ && Prepare() ? 1 : 0;
}

void DCParticleEnvAir::Update() {
  if (enabled == 0) {
    wind = {};
    return;
  }
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // From 100 to 200 over 4 steps this gives 100, 125, 150 and 175; the hold that follows
    // supplies the 200.
    wind[axis] = phase == 0 ? previous[axis]
                            : static_cast<std::int32_t>(
                                  std::int64_t{previous[axis]} * (length - position) / length +
                                  std::int64_t{target[axis]} * position / length);
  }
  if (++position < length) return;
  if (phase == 0) {
    StartPhase(1);
  } else {
    previous = target;
    target = RandomWind();
    StartPhase(0);
  }
}

}  // namespace kve
