// SlabPool: hands out objects of one type from blocks it keeps, and takes them back for reuse,
// so that a list of many short-lived items costs no allocation once it has grown and its items
// stay close together in memory. The last object given back is the first handed out again.
// Objects are value-initialised when handed out; the pool frees its blocks when it goes.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace kve {

template <typename T>
class SlabPool {
 public:
  SlabPool() = default;
  SlabPool(const SlabPool&) = delete;
  SlabPool& operator=(const SlabPool&) = delete;

  T* New() {
    if (free_.empty()) Grow();
    T* object = free_.back();
    free_.pop_back();
    *object = T{};
    return object;
  }
  void Delete(T* object) { free_.push_back(object); }

 private:
  static constexpr std::size_t kBlock = 256;

  void Grow() {
    blocks_.push_back(std::make_unique<T[]>(kBlock));
    T* block = blocks_.back().get();
    // In reverse, so that the block is handed out from its start.
    for (std::size_t i = kBlock; i-- > 0;) free_.push_back(block + i);
  }

  std::vector<std::unique_ptr<T[]>> blocks_;
  std::vector<T*> free_;
};

}  // namespace kve
