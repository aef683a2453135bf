/*
 * Creates opaque black samples and ends their life by reference count, with a tracker able to step
 * in at the last release.
 */
#include "media/movies/yc_mf_video_sample.h"

#include <utility>

namespace kve {
namespace {

std::atomic<std::uint64_t> next_serial{1};

}  // namespace

YCMFVideoSample::YCMFVideoSample(int width, int height)
    : pixels_(static_cast<std::size_t>(width) * height * 4),
      width_(width),
      height_(height),
      serial_(next_serial.fetch_add(1)) {
  // Every fourth byte, from index 3, is the opaque one.
  for (std::size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 0xFF;
}

YCMFVideoSample* YCMFVideoSample::Create(int width, int height) {
  return new YCMFVideoSample(width, height);
}

std::uint32_t YCMFVideoSample::Release() {
  const std::uint32_t count = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count != 0) return count;
  if (tracker_) {
    // The tracker takes a reference of its own if it keeps the sample.
    std::function<void(YCMFVideoSample*)> tracker = std::move(tracker_);
    tracker_ = nullptr;
    // Lends the tracker a reference; the Release below takes it back, leaving 1 if the tracker
    // added its own, else deleting the untracked sample.
    count_.store(1, std::memory_order_release);
    tracker(this);
    return Release();
  }
  delete this;
  return 0;
}

void YCMFVideoSample::Track(std::function<void(YCMFVideoSample*)> tracker) {
  tracker_ = std::move(tracker);
}

}  // namespace kve
