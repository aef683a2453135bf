// What the image benchmarks share: a 1920 x 1080 pair of random 32-bit pictures seen as
// descriptors of the formats a benchmark wants, and the image job pool of a run.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "foundation/threads/worker_pool.h"
#include "graphics/image_descriptor.h"
#include "graphics/image_library.h"

namespace kve::bench {

inline constexpr std::uint32_t kFrameWidth = 1920;
inline constexpr std::uint32_t kFrameHeight = 1080;
inline constexpr std::size_t kFrameBytes = std::size_t{kFrameWidth} * kFrameHeight * 4;

struct FramePair {
  std::vector<std::uint8_t> source_bytes, destination_bytes;
  ImageDescriptor source, destination;

  FramePair(std::uint32_t source_format, std::uint32_t destination_format)
      : source_bytes(kFrameBytes), destination_bytes(kFrameBytes) {
    std::mt19937 random(1);
    for (auto& b : source_bytes) b = static_cast<std::uint8_t>(random());
    for (auto& b : destination_bytes) b = static_cast<std::uint8_t>(random());
    source = {source_bytes.data(), kFrameWidth * 4, kFrameWidth, kFrameHeight, source_format, 4};
    destination = {destination_bytes.data(),
                   kFrameWidth * 4,
                   kFrameWidth,
                   kFrameHeight,
                   destination_format,
                   4};
    BuildImageTables();
  }
};

// Installs an image job pool of the given workers for its lifetime; 1 installs none, so that
// nothing is split.
class ScopedImagePool {
 public:
  explicit ScopedImagePool(std::uint32_t workers)
      : pool_(workers > 1 ? std::make_unique<DCDstrbtdPrcssng>(workers) : nullptr) {
    SetImageJobPool(pool_.get());
  }
  ~ScopedImagePool() { SetImageJobPool(nullptr); }
  ScopedImagePool(const ScopedImagePool&) = delete;
  ScopedImagePool& operator=(const ScopedImagePool&) = delete;

 private:
  std::unique_ptr<DCDstrbtdPrcssng> pool_;
};

inline const int kAllWorkers = static_cast<int>(GetEngineWorkerCount());

}  // namespace kve::bench
