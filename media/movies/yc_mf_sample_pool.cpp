/*
 * Lends out video samples in first-in, first-out order under one lock, counting those still out.
 * Initialize consumes the caller's references even when it refuses them.
 */
#include "media/movies/yc_mf_sample_pool.h"

namespace kve {

YCMFSamplePool::~YCMFSamplePool() { Clear(); }

HResult YCMFSamplePool::Initialize(std::vector<YCMFVideoSample*> samples) {
  std::lock_guard guard(lock_);
  if (initialized_) {
    for (YCMFVideoSample* sample : samples) sample->Release();
    return kMfInvalidRequest;
  }
  free_.assign(samples.begin(), samples.end());
  initialized_ = true;
  return kHrOk;
}

HResult YCMFSamplePool::Get(YCMFVideoSample** out) {
  std::lock_guard guard(lock_);
  if (!initialized_) return kMfNotInitialized;
  if (free_.empty()) return kMfSampleAllocatorEmpty;
  *out = free_.front();
  free_.pop_front();
  ++handed_out_;
  return kHrOk;
}

HResult YCMFSamplePool::Return(YCMFVideoSample* sample) {
  std::lock_guard guard(lock_);
  if (!initialized_) return kMfNotInitialized;
  // Get passed its reference to the caller, who still has to release it; the pool takes its own
  // here.
  sample->AddRef();
  free_.push_back(sample);
  --handed_out_;
  return kHrOk;
}

void YCMFSamplePool::Clear() {
  std::deque<YCMFVideoSample*> samples;
  {
    std::lock_guard guard(lock_);
    samples.swap(free_);
    initialized_ = false;
    handed_out_ = 0;
  }
  // Released after the lock is dropped, so no sample's cleanup runs while the pool is locked.
  for (YCMFVideoSample* sample : samples) sample->Release();
}

bool YCMFSamplePool::Pending() {
  std::lock_guard guard(lock_);
  return initialized_ && handed_out_ > 0;
}

}  // namespace kve
