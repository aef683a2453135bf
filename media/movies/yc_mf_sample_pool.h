// YCMFSamplePool: the presenter's free video samples. Each free sample holds a reference; Get
// moves it to the caller and counts the sample as handed out until it is returned.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "media/movies/yc_mf_results.h"
#include "media/movies/yc_mf_video_sample.h"

namespace kve {

class YCMFSamplePool {
 public:
  YCMFSamplePool() = default;
  ~YCMFSamplePool();
  YCMFSamplePool(const YCMFSamplePool&) = delete;
  YCMFSamplePool& operator=(const YCMFSamplePool&) = delete;

  // Takes over the samples' references: kMfInvalidRequest when already initialised.
  HResult Initialize(std::vector<YCMFVideoSample*> samples);
  // The oldest free sample: kMfNotInitialized, kMfSampleAllocatorEmpty.
  HResult Get(YCMFVideoSample** out);
  // Takes a new reference on the sample: kMfNotInitialized.
  HResult Return(YCMFVideoSample* sample);
  // Releases every free sample; the pool is then uninitialised.
  void Clear();
  // Initialised, with samples handed out.
  bool Pending();

 private:
  std::mutex lock_;
  std::deque<YCMFVideoSample*> free_;
  bool initialized_ = false;
  std::uint32_t handed_out_ = 0;
};

}  // namespace kve
