// YCRefCountedObject: the reference count shared by the movie classes that other components hold
// on to (streams handed to a demuxer, players, presenters). The count starts at 1 for the
// creator; the object deletes itself when Release brings it to 0.
#pragma once

#include <atomic>
#include <cstdint>

namespace kve {

class YCRefCountedObject {
 public:
  YCRefCountedObject() = default;
  YCRefCountedObject(const YCRefCountedObject&) = delete;
  YCRefCountedObject& operator=(const YCRefCountedObject&) = delete;

  // The new count.
  std::uint32_t AddRef() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // The new count; at 0 the object has been deleted.
  std::uint32_t Release() {
    const std::uint32_t count = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) delete this;
    return count;
  }

 protected:
  virtual ~YCRefCountedObject() = default;

 private:
  std::atomic<std::uint32_t> count_{1};
};

}  // namespace kve
