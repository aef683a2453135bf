// The engine-wide particle patterns that every particle screen shares: the images of 64 snow and
// 64 firefly patterns (and 64 firefly second images) pre-scaled to 32 size levels, the firefly
// second-image blend levels, and the motion settings of the 64 snow and 64 firefly patterns.
// Defined and read on the main thread, and read by the workers of a particle run.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "graphics/image_descriptor.h"

namespace kve {

inline constexpr std::uint32_t kParticlePatternCount = 64;
inline constexpr std::uint32_t kParticleSizeLevels = 32;
inline constexpr std::uint32_t kParticleMaxFrames = 32;
inline constexpr std::uint32_t kParticleKindSnow = 0;
inline constexpr std::uint32_t kParticleKindFirefly = 1;

inline constexpr std::uint32_t kParticleBadKind = 0x80000001;
inline constexpr std::uint32_t kParticleBadPattern = 0x80000002;
inline constexpr std::uint32_t kParticleUnfitImage = 0x80000005;
inline constexpr std::uint32_t kParticleBadImageCount = 0x80000006;
inline constexpr std::uint32_t kParticleNoSecondImages = 0x80000007;

// One pattern's frames at every size level: level L holds each frame scaled by (32 - L) / 32.
// A level that has no size or could not be allocated stays empty.
class ParticleImageRecord {
 public:
  ParticleImageRecord() = default;
  ParticleImageRecord(const ParticleImageRecord&) = delete;
  ParticleImageRecord& operator=(const ParticleImageRecord&) = delete;
  ~ParticleImageRecord() { Release(); }

  // 0; 0x80000004 more than 32 frames; 0x80000003 a frame not of format 1 or 2, or unlike the
  // first in size or format. No frames releases the record. On a refusal nothing changes.
  std::uint32_t BuildPatternImages(std::span<const ImageDescriptor> frames,
                                   std::uint32_t speed_base, std::uint32_t speed_random);
  void Release();

  // The frame at the level; null for a level above 31, a frame at or above the frame count, or an
  // empty level.
  const ImageDescriptor* Image(std::uint32_t level, std::uint32_t frame) const;
  std::uint32_t frame_count() const { return frame_count_; }
  std::uint32_t speed_base() const { return speed_base_; }
  std::uint32_t speed_random() const { return speed_random_; }

 private:
  std::uint32_t frame_count_ = 0;
  std::array<std::vector<ImageDescriptor>, kParticleSizeLevels> levels_;
  std::uint32_t speed_base_ = 0;
  std::uint32_t speed_random_ = 0;
};

// Script values arrive shifted left by 8: positions, velocities and ranges are kept as 24.8 (one
// unit = one pixel at depth 0), ranges as absolute values.
struct SnowSettings {
  bool valid = false;
  std::int32_t x_range = 0;
  std::int32_t start_y = 0;
  std::int32_t z_range = 0;
  std::array<std::int32_t, 3> velocity{};
  std::array<std::int32_t, 3> velocity_random{};
  std::int32_t wind_factor = 0;
};

struct FireflySettings {
  bool valid = false;
  std::int32_t life_base = 0;  // steps
  std::int32_t life_random = 0;
  std::int32_t start_x_range = 0;
  std::int32_t start_y = 0;
  std::int32_t start_z_range = 0;
  std::array<std::int32_t, 3> velocity{};
  std::array<std::int32_t, 3> velocity_random{};
  std::int32_t segment_base = 0;  // steps
  std::int32_t segment_random = 0;
  std::int32_t wind_factor = 0;
  std::int32_t fade_in = 1;  // steps, at least 1
  std::int32_t fade_out = 1;
  std::uint32_t compose_op = 0;
};

struct ParticlePatternTables {
  std::array<ParticleImageRecord, kParticlePatternCount> snow_images;
  std::array<ParticleImageRecord, kParticlePatternCount> firefly_images;
  std::array<ParticleImageRecord, kParticlePatternCount> firefly_second_images;
  std::array<std::uint32_t, kParticlePatternCount> second_levels{};
  std::array<SnowSettings, kParticlePatternCount> snow;
  std::array<FireflySettings, kParticlePatternCount> fireflies;
};

ParticlePatternTables& GetParticlePatterns();

// Clears every table, once per process (engine start-up).
void InitParticlePatterns();
// Frees every image and zeroes the second-image levels (engine shutdown); also forgets the pool.
void ReleaseParticlePatterns();

// The record's frames from images, BuildPatternImages' codes passed on as 0x80000006 (too many)
// and 0x80000005 (unfit); 0x80000001 a kind other than 0 (snow) or 1 (firefly); 0x80000002 a
// pattern above 63.
std::uint32_t SetParticleImages(std::uint32_t kind, std::uint32_t pattern,
                                std::span<const ImageDescriptor> images, std::uint32_t speed_base,
                                std::uint32_t speed_random);
// The firefly pattern's second images and their blend level; kind must be 1.
std::uint32_t SetFireflySecondImages(std::uint32_t kind, std::uint32_t pattern,
                                     std::span<const ImageDescriptor> images,
                                     std::uint32_t speed_base, std::uint32_t speed_random,
                                     std::uint32_t level);
// 0x80000007 when the pattern has no second images.
std::uint32_t SetParticleSecondImageLevel(std::uint32_t kind, std::uint32_t pattern,
                                          std::uint32_t level);

// x range, start y, z range, velocity x, y, z, their random ranges, wind factor.
bool SetSnowPattern(std::uint32_t pattern, std::span<const std::int32_t, 10> values);
// Life base and random, start x range, start y, start z range, velocity x, y, z, their random
// ranges, segment base and random, wind factor, fade-in, fade-out, compose operation.
bool SetFireflyPattern(std::uint32_t pattern, std::span<const std::int32_t, 17> values);

}  // namespace kve
