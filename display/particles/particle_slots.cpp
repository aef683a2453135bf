/*
 * Manages particle storage by hand: raw blocks are reserved once, particles are constructed and
 * destroyed in place, and a slot's tag alone says which block, if either, holds a live object
 * there.
 */
#include "display/particles/particle_slots.h"

#include <algorithm>

namespace kve {

ParticleSlots::ParticleSlots()
    : tags_(std::make_unique<Tag[]>(kParticleSlots + 1)),
      snow_(std::allocator<DCPSnow>().allocate(kParticleSlots + 1)),
      fireflies_(std::allocator<DCPFirefly>().allocate(kParticleSlots + 1)) {}

ParticleSlots::~ParticleSlots() {
  FreeAll();
  std::allocator<DCPSnow>().deallocate(snow_, kParticleSlots + 1);
  std::allocator<DCPFirefly>().deallocate(fireflies_, kParticleSlots + 1);
}

std::uint32_t ParticleSlots::FindFree(std::uint32_t from) const {
  while (from < kParticleSlots && tags_[from] != kFree) ++from;
  return from;
}

DCPSnow& ParticleSlots::MakeSnow(std::uint32_t slot, std::uint32_t pattern) {
  std::construct_at(&snow_[slot], pattern);
  tags_[slot] = kSnow;
  // The spare place at kParticleSlots stays outside end_, so FreeAll does not reach it; whoever
  // makes a particle there has to free it.
  if (slot < kParticleSlots) end_ = std::max(end_, slot + 1);
  return snow_[slot];
}

DCPFirefly& ParticleSlots::MakeFirefly(std::uint32_t slot, std::uint32_t pattern,
                                       const FireflyEnvironment* environment) {
  std::construct_at(&fireflies_[slot], pattern, environment);
  tags_[slot] = kFirefly;
  if (slot < kParticleSlots) end_ = std::max(end_, slot + 1);
  return fireflies_[slot];
}

void ParticleSlots::Free(std::uint32_t slot) {
  // The tag picks the destructor, so freeing a free slot does nothing. end_ is left for Trim or
  // FreeAll to lower.
  if (tags_[slot] == kSnow) std::destroy_at(&snow_[slot]);
  if (tags_[slot] == kFirefly) std::destroy_at(&fireflies_[slot]);
  tags_[slot] = kFree;
}

void ParticleSlots::FreeAll() {
  for (std::uint32_t slot = 0; slot < end_; ++slot) Free(slot);
  end_ = 0;
}

}  // namespace kve
