/*
 * Runs a particle system in two stages per Update: the wind and particle steps that are due, then
 * the emission of new particles pattern by pattern. A step is spread over the workers in chunks of
 * slots, and each chunk gathers its ended particles by itself before folding them into the shared
 * counts under section_. Emission follows on the calling thread, after the steps, and changes the
 * same counts without the lock. The live counts, free_hint_ and the slots must agree at the end of
 * each stage, as emission relies on them to find room.
 */
#include "display/particles/particle_control.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "display/particles/particle_arithmetic.h"
#include "display/particles/particle_jobs.h"
#include "display/particles/particle_render.h"
#include "foundation/engine/engine_clock.h"

namespace kve {
namespace {

constexpr std::uint32_t kChunk = 1024;
constexpr std::uint64_t kLongestGap = 500;

std::int32_t Shifted(std::int32_t value) { return value >> 8; }
// The shift rounds down before the sign is dropped, so -1 gives 1 while 1 gives 0.
std::int32_t Range(std::int32_t value) { return std::abs(value >> 8); }

bool Inside(const std::array<std::int32_t, 3>& position) {
  // Each test as one unsigned comparison, and all three at once: particles are nearly always
  // inside, and the step then takes no branch on it.
  const auto within = [](std::int32_t value, std::int32_t low, std::int32_t high) {
    // A value below low turns into a huge unsigned number and fails the same test as one above
    // high: for x, -16001 gives -1, which becomes 4294967295 and exceeds 32000. Both bounds count
    // as inside.
    return static_cast<std::uint32_t>((value >> 8) - low) <= static_cast<std::uint32_t>(high - low);
  };
  return within(position[0], -16000, 16000) & within(position[1], 0, 16000) &
         within(position[2], -8000, 8000);
}

// The wind's drift by a particle's wind factor, computed again only when the factor changes
// (the particles of a pattern share theirs, and mostly lie side by side).
class Drift {
 public:
  explicit Drift(const std::array<std::int32_t, 3>& wind) : wind_(wind) {}
  const std::array<std::int32_t, 3>& For(std::int32_t factor) {
    // factor_ and drift_ both start at zero, which is already the right answer for factor 0, so
    // the first call needs no special case. The cache holds only while the wind is fixed, hence
    // one Drift per chunk and step.
    if (factor != factor_) {
      factor_ = factor;
      for (std::size_t axis = 0; axis < 3; ++axis) {
        // The factor has 8 fraction bits: a wind of 512 with factor 128 gives 65536 >> 8 = 256.
        drift_[axis] = WrapTo32((std::int64_t{wind_[axis]} * factor) >> 8);
      }
    }
    return drift_;
  }

 private:
  const std::array<std::int32_t, 3> wind_;
  std::int32_t factor_ = 0;
  std::array<std::int32_t, 3> drift_{};
};

// The particles that a part of a step ended: counted, the first noted, and freed.
struct Ended {
  explicit Ended(ParticleSlots& particle_slots) : slots(particle_slots) {}
  void Add(std::uint32_t slot, const DCParticle& p) {
    // p lies in the slot being ended, so its kind and pattern are read before the slot is freed.
    ++by_pattern[p.kind][p.pattern];
    // Snow and fireflies are stepped in separate passes, so a firefly in slot 12 may end after a
    // snow particle in slot 40; the comparison keeps the lowest.
    if (count++ == 0 || slot < first) first = slot;
    slots.Free(slot);
  }

  ParticleSlots& slots;
  std::array<std::array<std::uint32_t, kParticlePatternCount>, 2> by_pattern{};
  std::uint32_t count = 0;
  std::uint32_t first = 0;
};

// Steps the particles of one kind in slots [first, end): the drift (added as a whole, as the
// particle's own step adds its velocity), then the kind's own step; those that stop or leave the
// bounds end.
template <ParticleSlots::Tag kKind, typename Particle>
void StepKind(Particle* particles, const ParticleSlots::Tag* tags, std::uint32_t first,
              std::uint32_t end, Drift& drift, Ended& ended) {
  // The search length is in bytes, so this relies on a tag being one byte wide.
  if (std::memchr(tags + first, kKind, end - first) == nullptr) return;
  for (std::uint32_t i = first; i < end; ++i) {
    if (tags[i] != kKind) continue;
    Particle& p = particles[i];
    if (p.alive != 0) p.position = AddWrapped(p.position, drift.For(p.wind_factor));
    // The bounds are tested on the position after both drift and step; a particle whose Step
    // returns 0 ends wherever it is.
    if (p.Step() == 0 || !Inside(p.position)) ended.Add(i, p);
  }
}

}  // namespace

DCParticleControl::DCParticleControl(Clock clock)
    : clock_(clock != nullptr ? clock : GetMilliseconds),
      wind_(std::make_unique<DCParticleEnvAir>()) {
  // Starting at the present keeps the first Update from seeing a long gap back to time 0.
  clock_time_ = clock_();
  wind_->interval = interval_;
  records_.reserve(kParticleSlots);
}

DCParticleControl::~DCParticleControl() { DeleteAllParticles(); }

std::uint64_t DCParticleControl::Now() const { return clock_(); }

std::uint32_t DCParticleControl::SetLimit(std::uint32_t kind, std::uint32_t pattern,
                                          std::int32_t maximum, std::uint32_t interval) {
  if (kind > kParticleKindFirefly) return kParticleBadKind;
  if (pattern >= kParticlePatternCount) return kParticleBadPattern;
  if (maximum < 0) return kParticleLimitTooHigh;
  std::int64_t others = 0;
  for (std::uint32_t k = 0; k < 2; ++k) {
    for (std::uint32_t p = 0; p < kParticlePatternCount; ++p) {
      // The pattern's own old maximum is left out because the new one replaces it.
      if (k != kind || p != pattern) others += patterns_[k][p].maximum;
    }
  }
  // With 30000 given to the others, a maximum of 2768 just fits and 2769 is refused.
  if (others + maximum > kParticleSlots) return kParticleLimitTooHigh;
  // Lowering a maximum ends no live particle; Emit merely makes no more until enough have died.
  patterns_[kind][pattern].maximum = maximum;
  patterns_[kind][pattern].interval = interval;
  return 0;
}

std::uint32_t DCParticleControl::SetSnowLimit(std::uint32_t pattern, std::int32_t maximum,
                                              std::uint32_t interval) {
  return SetLimit(kParticleKindSnow, pattern, maximum, interval);
}

std::uint32_t DCParticleControl::SetFireflyLimit(std::uint32_t pattern, std::int32_t maximum,
                                                 std::uint32_t interval) {
  return SetLimit(kParticleKindFirefly, pattern, maximum, interval);
}

bool DCParticleControl::SetInterval(std::uint32_t ms) {
  if (ms > 100) return false;
  interval_ = ms;
  // The wind counts its phases in steps, so its interval must change together with the control's.
  wind_->SetInterval(ms);
  return true;
}

bool DCParticleControl::SetView(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t a,
                                std::int32_t b, std::int32_t c, std::int32_t f) {
  if (f < 1) return false;
  view_.position = {Shifted(x), Shifted(y), Shifted(z)};
  const std::int32_t angles[3] = {a, b, c};
  for (std::size_t i = 0; i < 3; ++i) {
    // The divisor is 180 x 65536: an angle of 5898240, which is 90 degrees in 16.16, gives pi / 2.
    const double radians = angles[i] * std::numbers::pi / 11796480.0;
    view_.sine[i] = std::sin(radians);
    view_.cosine[i] = std::cos(radians);
  }
  view_.f = f;
  return true;
}

void DCParticleControl::SetWind(std::span<const std::int32_t, 11> v) {
  wind_->Set(v[0] != 0, {Shifted(v[1]), Shifted(v[3]), Shifted(v[5])},
             {Range(v[2]), Range(v[4]), Range(v[6])}, v[7], v[8], v[9], v[10]);
}

std::uint32_t DCParticleControl::SetFireflyEnvironment(std::uint32_t pattern,
                                                       std::span<const std::int32_t, 14> v) {
  if (pattern >= kParticlePatternCount) return kParticleBadPattern;
  FireflyEnvironment& e = fireflies_[pattern];
  e.centre_x = Shifted(v[0]);
  e.y_range = Range(v[1]);
  e.centre_z = Shifted(v[2]);
  e.speed_control = v[3];
  e.speed_base = Range(v[4]);
  e.speed_random = Range(v[5]);
  e.damping = {v[6], v[7], v[8]};
  e.lifetime_scaling = v[9];
  e.direction_change = v[10];
  e.turn_mode = v[11];
  e.turn_base = Shifted(v[12]);
  e.turn_random = Range(v[13]);
  return 0;
}

void DCParticleControl::DeleteAllParticles() {
  slots_.FreeAll();
  live_count_ = 0;
  free_hint_ = 0;
  for (auto& kind : patterns_) {
    for (PatternState& state : kind) {
      state.live = 0;
      // With next at 0, each pattern may emit again on the next update instead of waiting for its
      // old schedule.
      state.next = 0;
    }
  }
}

void DCParticleControl::Update(std::uint64_t now) {
  // At interval 0 the catch-up loop in Simulate would never move its clock past now; emission
  // stops as well.
  if (interval_ == 0) return;
  const bool restart = Simulate(now);
  for (std::uint32_t kind = 0; kind < 2; ++kind) {
    for (std::uint32_t pattern = 0; pattern < kParticlePatternCount; ++pattern) {
      Emit(kind, pattern, now, restart);
    }
  }
}

bool DCParticleControl::Simulate(std::uint64_t t) {
  if (interval_ == 0 || clock_time_ > t) return false;
  // A gap above 500 ms is not caught up. At an interval of 10, a gap of 500 runs 51 steps, but one
  // of 501 runs a single step and moves the clock on to t + 10.
  if (t - clock_time_ > kLongestGap) {
    clock_time_ = t;
    StepParticles();
    clock_time_ += interval_;
    return true;
  }
  // clock_time_ is when the next step is due: from 100 at interval 10, t = 125 runs the steps for
  // 100, 110 and 120 and leaves 130.
  while (clock_time_ <= t) {
    StepParticles();
    clock_time_ += interval_;
  }
  return false;
}

void DCParticleControl::StepParticles() {
  wind_->Update();
  // The wind is fixed before the workers start, so all chunks of a step drift by the same values.
  wind_now_ = wind_->enabled != 0 ? wind_->wind : std::array<std::int32_t, 3>{};
  auto step = [this](std::uint32_t first, std::uint32_t end) {
    Ended ended(slots_);
    Drift drift(wind_now_);
    // Each kind on its own pass, in slot order: only fireflies draw numbers as they step, and
    // they still draw them one after another.
    StepKind<ParticleSlots::kSnow>(&slots_.snow(0), slots_.tags(), first, end, drift, ended);
    StepKind<ParticleSlots::kFirefly>(&slots_.firefly(0), slots_.tags(), first, end, drift, ended);
    if (ended.count == 0) return;
    // Several chunks may finish at once, so the shared counts change under the lock, taken at most
    // once per chunk.
    section_.Lock();
    live_count_ -= ended.count;
    // The hint has to drop to the lowest freed slot, or emission would search past it and leave it
    // empty.
    free_hint_ = std::min(free_hint_, ended.first);
    for (std::uint32_t kind = 0; kind < 2; ++kind) {
      for (std::uint32_t pattern = 0; pattern < kParticlePatternCount; ++pattern) {
        patterns_[kind][pattern].live -= ended.by_pattern[kind][pattern];
      }
    }
    section_.Unlock();
  };
  slots_.Trim();
  // The same slots go to the same worker step after step.
  RunInChunks(slots_.end(), kChunk, ChunkOrder::kRunPerWorker, step);
}

void DCParticleControl::Emit(std::uint32_t kind, std::uint32_t pattern, std::uint64_t now,
                             bool restart) {
  PatternState& state = patterns_[kind][pattern];
  // After a pause the schedule restarts at now; otherwise a pattern 2000 ms behind at interval 10
  // would emit about 200 particles in one burst.
  if (restart) state.next = now;
  if (state.next > now) return;
  // The cast is sound because SetLimit refuses negative maxima. With an emission interval of 0,
  // next never passes now, so the loop fills the pattern up to its maximum in one call.
  while (state.live < static_cast<std::uint32_t>(state.maximum)) {
    const std::uint32_t slot = free_hint_ = slots_.FindFree(free_hint_);
    if (kind == kParticleKindSnow) {
      slots_.MakeSnow(slot, pattern);
    } else {
      DCPFirefly& firefly = slots_.MakeFirefly(slot, pattern, &fireflies_[pattern]);
      const ParticleImageRecord& second = GetParticlePatterns().firefly_second_images[pattern];
      if (second.frame_count() != 0) firefly.StartSecondAnimation(second);
    }
    // Slots run out when a maximum was lowered under live particles and its share given to
    // another pattern: the particle made in the spare place goes, and this pattern waits for the
    // next update.
    if (slot == kParticleSlots) {
      slots_.Free(slot);
      return;
    }
    ++live_count_;
    ++state.live;
    // Counting from the schedule rather than from now keeps the rate when updates come late: next
    // 100, interval 30 and now 165 emit three particles and leave next at 190.
    state.next = (state.next != 0 ? state.next : now) + state.interval;
    if (state.next > now) break;
  }
  // A full pattern drops its schedule, so no overdue emissions pile up while it waits; once a
  // particle ends, the next update replaces it at once.
  if (state.live >= static_cast<std::uint32_t>(state.maximum)) state.next = 0;
}

void DCParticleControl::PreRun(std::int32_t n) {
  if (n <= 0) return;
  if (n > kMaxPreRunSteps) n = kMaxPreRunSteps;
  const std::uint64_t now = clock_();
  const std::uint64_t saved_clock = clock_time_;
  std::array<std::array<std::uint64_t, kParticlePatternCount>, 2> saved_next{};
  for (std::uint32_t kind = 0; kind < 2; ++kind) {
    for (std::uint32_t pattern = 0; pattern < kParticlePatternCount; ++pattern) {
      saved_next[kind][pattern] = patterns_[kind][pattern].next;
    }
  }
  // Time advances 1 ms per update because one big jump would count as a pause and run only a
  // single step.
  for (std::int32_t i = 1; i <= n; ++i) Update(now + static_cast<std::uint64_t>(i));
  // Left 5000 ms ahead, the clock would make Simulate refuse every step until real time caught up;
  // the emission times are put back for the same reason.
  clock_time_ = saved_clock;
  for (std::uint32_t kind = 0; kind < 2; ++kind) {
    for (std::uint32_t pattern = 0; pattern < kParticlePatternCount; ++pattern) {
      patterns_[kind][pattern].next = saved_next[kind][pattern];
    }
  }
}

std::uint32_t DCParticleControl::ApplySecondImage(std::uint32_t kind, std::uint32_t pattern) {
  if (kind != kParticleKindFirefly) return kParticleBadKind;
  if (pattern >= kParticlePatternCount) return kParticleBadPattern;
  const ParticleImageRecord& second = GetParticlePatterns().firefly_second_images[pattern];
  if (second.frame_count() == 0) return 0;
  for (std::uint32_t slot = 0; slot < slots_.end(); ++slot) {
    // The tag is tested first, since the slot may be free or hold snow.
    if (slots_.tag(slot) == ParticleSlots::kFirefly && slots_.firefly(slot).pattern == pattern) {
      slots_.firefly(slot).StartSecondAnimation(second);
    }
  }
  return 0;
}

}  // namespace kve
