// YCMFVideoSample: a video frame buffer that circulates between the presenter's mixer output,
// the scheduler and the sample pool. Its reference count works as a tracked sample's: once it is
// tracked, the release of its last reference hands it to the tracker (which returns it to the
// pool) instead of deleting it, and clears the tracking.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace kve {

class YCMFVideoSample {
 public:
  // A sample of width x height opaque black BGRX pixels, with a count of 1 and a serial number
  // of its own.
  static YCMFVideoSample* Create(int width, int height);

  YCMFVideoSample(const YCMFVideoSample&) = delete;
  YCMFVideoSample& operator=(const YCMFVideoSample&) = delete;

  std::uint32_t AddRef() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  std::uint32_t Release();

  // The next release to 0 calls the tracker instead of deleting the sample.
  void Track(std::function<void(YCMFVideoSample*)> tracker);

  std::uint8_t* Pixels() { return pixels_.data(); }
  const std::uint8_t* Pixels() const { return pixels_.data(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Pitch() const { return width_ * 4; }
  std::uint64_t Serial() const { return serial_; }

  // The desired time and duration (100 ns); Clear forgets both.
  bool has_time = false;
  std::int64_t time = 0;
  std::int64_t duration = 0;
  void ClearTime() {
    has_time = false;
    time = duration = 0;
  }
  // The generation of the presenter's samples the sample belongs to.
  std::uint32_t token = 0xFFFFFFFF;

 private:
  YCMFVideoSample(int width, int height);
  ~YCMFVideoSample() = default;

  std::atomic<std::uint32_t> count_{1};
  std::vector<std::uint8_t> pixels_;
  int width_;
  int height_;
  std::uint64_t serial_;
  std::function<void(YCMFVideoSample*)> tracker_;
};

}  // namespace kve
