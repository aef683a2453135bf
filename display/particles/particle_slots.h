// The slots of a particle control: what each of the 32768 holds (nothing, a snowflake or a
// firefly) and the particles themselves, kept in slot order in one block per kind, so that a step
// or a projection runs through memory in order and no particle is allocated on its own.
#pragma once

#include <cstdint>
#include <memory>

#include "display/particles/particles.h"

namespace kve {

inline constexpr std::uint32_t kParticleSlots = 32768;

class ParticleSlots {
 public:
  enum Tag : std::uint8_t { kFree, kSnow, kFirefly };

  ParticleSlots();
  ~ParticleSlots();
  ParticleSlots(const ParticleSlots&) = delete;
  ParticleSlots& operator=(const ParticleSlots&) = delete;

  Tag tag(std::uint32_t slot) const { return tags_[slot]; }
  const Tag* tags() const { return tags_.get(); }
  DCPSnow& snow(std::uint32_t slot) const { return snow_[slot]; }
  DCPFirefly& firefly(std::uint32_t slot) const { return fireflies_[slot]; }
  // The slot's particle, or null.
  DCParticle* Get(std::uint32_t slot) const {
    switch (tags_[slot]) {
      case kSnow:
        return &snow_[slot];
      case kFirefly:
        return &fireflies_[slot];
      default:
        return nullptr;
    }
  }

  // One past the last slot that may hold a particle: every slot from there on is free.
  std::uint32_t end() const { return end_; }
  // Brings end() down to one past the last taken slot.
  void Trim() {
    while (end_ != 0 && tags_[end_ - 1] == kFree) --end_;
  }

  // The first free slot from `from` on, or kParticleSlots: the spare place, where a particle
  // that finds no slot is made (and draws its numbers) before it is freed again.
  std::uint32_t FindFree(std::uint32_t from) const;
  DCPSnow& MakeSnow(std::uint32_t slot, std::uint32_t pattern);
  DCPFirefly& MakeFirefly(std::uint32_t slot, std::uint32_t pattern,
                          const FireflyEnvironment* environment);
  void Free(std::uint32_t slot);
  void FreeAll();

 private:
  // One more entry each for the spare place.
  std::unique_ptr<Tag[]> tags_;
  DCPSnow* snow_;
  DCPFirefly* fireflies_;
  std::uint32_t end_ = 0;
};

}  // namespace kve
