/*
 * Fills and empties the shared pattern tables from which particles take their pictures and motion.
 * Each image setter checks kind and pattern, then hands the frames to one record, which scales
 * them to every size level in advance, so that drawing only has to look a picture up. The motion
 * setters convert script values to 24.8 and mark the pattern valid. Nothing here takes a lock, so
 * no setter may run while workers read the tables.
 */
#include "display/particles/particle_patterns.h"

#include <cstdlib>
#include <utility>

#include "display/particles/particle_jobs.h"
#include "graphics/resampling/centred_stretch.h"

namespace kve {
namespace {

constexpr std::uint32_t kTooManyFrames = 0x80000004;
constexpr std::uint32_t kUnfitFrame = 0x80000003;

bool g_initialised = false;

// Level L of a frame: (32 - L) / 32 of its size, truncated, filtered and centred; level 0 is the
// frame itself. Empty when it has no size or cannot be allocated.
ImageDescriptor ScaledFrame(const ImageDescriptor& frame, std::uint32_t level) {
  // The rate is 16.16, from 65536 (full size) at level 0 down to 2048 (1/32) at level 31. A frame
  // 100 wide at level 8 has the rate 24 << 11 = 49152 and becomes 75 wide. The product is 64-bit
  // because a width of 65536 would already overflow 32 bits at level 0.
  const std::uint32_t rate = (kParticleSizeLevels - level) << 11;
  const auto width = static_cast<std::uint32_t>((std::uint64_t{frame.width} * rate) >> 16);
  const auto height = static_cast<std::uint32_t>((std::uint64_t{frame.height} * rate) >> 16);
  ImageDescriptor scaled;
  if (AllocImage(&scaled, width, height, frame.format) == 0) return {};
  if (level == 0) {
    CopyRows(scaled, frame);
  } else {
    ClearRect(scaled, nullptr);
    StretchCentredFiltered(scaled, frame, rate, rate);
  }
  return scaled;
}

std::uint32_t ImageCode(std::uint32_t code) {
  if (code == kTooManyFrames) return kParticleBadImageCount;
  if (code == kUnfitFrame) return kParticleUnfitImage;
  return code;
}

std::int32_t Shifted(std::int32_t value) { return value >> 8; }
// The absolute value is taken after the shift, which rounds towards minus infinity, so -300 gives
// 2 but 300 gives 1.
std::int32_t Range(std::int32_t value) { return std::abs(value >> 8); }

}  // namespace

std::uint32_t ParticleImageRecord::BuildPatternImages(std::span<const ImageDescriptor> frames,
                                                      std::uint32_t speed_base,
                                                      std::uint32_t speed_random) {
  if (frames.empty()) {
    Release();
    return 0;
  }
  if (frames.size() > kParticleMaxFrames) return kTooManyFrames;
  const ImageDescriptor& first = frames[0];
  for (const ImageDescriptor& frame : frames) {
    if ((frame.format != kPixel24 && frame.format != kPixel32) || frame.pixels == nullptr ||
        frame.width != first.width || frame.height != first.height ||
        frame.format != first.format) {
      return kUnfitFrame;
    }
  }
  // The new levels are built to one side, so the old images stay until the full set exists.
  std::array<std::vector<ImageDescriptor>, kParticleSizeLevels> levels;
  for (std::uint32_t level = 0; level < kParticleSizeLevels; ++level) {
    levels[level].reserve(frames.size());
    // Each frame gets an entry, even an empty one, so that the index within a level stays the
    // frame number; Image answers null for the empty ones.
    for (const ImageDescriptor& frame : frames) levels[level].push_back(ScaledFrame(frame, level));
  }
  // The vectors hold plain descriptors, so the old images have to be freed before the move drops
  // them. Release also zeroes the counters, which is why they are set after it.
  Release();
  levels_ = std::move(levels);
  frame_count_ = static_cast<std::uint32_t>(frames.size());
  speed_base_ = speed_base;
  speed_random_ = speed_random;
  return 0;
}

void ParticleImageRecord::Release() {
  for (std::vector<ImageDescriptor>& level : levels_) {
    for (ImageDescriptor& image : level) FreeImage(&image);
    level.clear();
  }
  frame_count_ = 0;
  speed_base_ = 0;
  speed_random_ = 0;
}

const ImageDescriptor* ParticleImageRecord::Image(std::uint32_t level, std::uint32_t frame) const {
  if (level >= kParticleSizeLevels || frame >= frame_count_ || frame >= levels_[level].size()) {
    return nullptr;
  }
  const ImageDescriptor& image = levels_[level][frame];
  return image.pixels != nullptr ? &image : nullptr;
}

ParticlePatternTables& GetParticlePatterns() {
  // Built on the first call and destroyed at process exit, when the records' destructors free the
  // images that are left.
  static ParticlePatternTables tables;
  return tables;
}

void InitParticlePatterns() {
  // ReleaseParticlePatterns does not reset the flag, so a call after it returns here.
  if (g_initialised) return;
  g_initialised = true;
  ReleaseParticlePatterns();
  ParticlePatternTables& tables = GetParticlePatterns();
  tables.snow.fill({});
  tables.fireflies.fill({});
}

// The records themselves stay in place, so a particle's pointer to its record remains valid and
// its lookups then give null. The motion settings are kept.
void ReleaseParticlePatterns() {
  ParticlePatternTables& tables = GetParticlePatterns();
  for (std::uint32_t i = 0; i < kParticlePatternCount; ++i) {
    tables.snow_images[i].Release();
    tables.firefly_images[i].Release();
    tables.firefly_second_images[i].Release();
  }
  tables.second_levels.fill(0);
  SetParticlePool(nullptr);
}

std::uint32_t SetParticleImages(std::uint32_t kind, std::uint32_t pattern,
                                std::span<const ImageDescriptor> images, std::uint32_t speed_base,
                                std::uint32_t speed_random) {
  if (kind > kParticleKindFirefly) return kParticleBadKind;
  if (pattern >= kParticlePatternCount) return kParticleBadPattern;
  ParticlePatternTables& tables = GetParticlePatterns();
  ParticleImageRecord& record =
      kind == kParticleKindSnow ? tables.snow_images[pattern] : tables.firefly_images[pattern];
  return ImageCode(record.BuildPatternImages(images, speed_base, speed_random));
}

std::uint32_t SetFireflySecondImages(std::uint32_t kind, std::uint32_t pattern,
                                     std::span<const ImageDescriptor> images,
                                     std::uint32_t speed_base, std::uint32_t speed_random,
                                     std::uint32_t level) {
  if (kind != kParticleKindFirefly) return kParticleBadKind;
  if (pattern >= kParticlePatternCount) return kParticleBadPattern;
  ParticlePatternTables& tables = GetParticlePatterns();
  const std::uint32_t code = ImageCode(
      tables.firefly_second_images[pattern].BuildPatternImages(images, speed_base, speed_random));
  // A refused build keeps the old images, so their blend level has to stay as well.
  if (code == 0) tables.second_levels[pattern] = level;
  return code;
}

std::uint32_t SetParticleSecondImageLevel(std::uint32_t kind, std::uint32_t pattern,
                                          std::uint32_t level) {
  if (kind != kParticleKindFirefly) return kParticleBadKind;
  if (pattern >= kParticlePatternCount) return kParticleBadPattern;
  ParticlePatternTables& tables = GetParticlePatterns();
  if (tables.firefly_second_images[pattern].frame_count() == 0) return kParticleNoSecondImages;
  tables.second_levels[pattern] = level;
  return 0;
}

bool SetSnowPattern(std::uint32_t pattern, std::span<const std::int32_t, 10> values) {
  if (pattern >= kParticlePatternCount) return false;
  SnowSettings& s = GetParticlePatterns().snow[pattern];
  s.x_range = Range(values[0]);
  s.start_y = Shifted(values[1]);
  s.z_range = Range(values[2]);
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // Entries 3 to 5 are the velocity and 6 to 8 its ranges, both in x, y, z order. A script value
    // of 65536 becomes 256, which is one pixel.
    s.velocity[axis] = Shifted(values[3 + axis]);
    s.velocity_random[axis] = Range(values[6 + axis]);
  }
  s.wind_factor = Shifted(values[9]);
  s.valid = true;
  return true;
}

bool SetFireflyPattern(std::uint32_t pattern, std::span<const std::int32_t, 17> values) {
  if (pattern >= kParticlePatternCount) return false;
  FireflySettings& s = GetParticlePatterns().fireflies[pattern];
  // Step counts and their random parts are taken unshifted.
  s.life_base = values[0];
  s.life_random = values[1];
  s.start_x_range = Range(values[2]);
  s.start_y = Shifted(values[3]);
  s.start_z_range = Range(values[4]);
  for (std::size_t axis = 0; axis < 3; ++axis) {
    s.velocity[axis] = Shifted(values[5 + axis]);
    s.velocity_random[axis] = Range(values[8 + axis]);
  }
  s.segment_base = values[11];
  s.segment_random = values[12];
  s.wind_factor = Shifted(values[13]);
  // DCPFirefly::GetTransparency divides by both fades, so 0 is raised to 1.
  s.fade_in = values[14] == 0 ? 1 : values[14];
  s.fade_out = values[15] == 0 ? 1 : values[15];
  s.compose_op = static_cast<std::uint32_t>(values[16]);
  s.valid = true;
  return true;
}

}  // namespace kve
