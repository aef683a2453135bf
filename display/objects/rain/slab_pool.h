// SlabPool: hands out objects of one type from blocks it keeps, and takes them back for reuse,
// so that a list of many short-lived items costs no allocation once it has grown and its items
// stay close together in memory. Objects given back are handed out again in the order they came
// back: a list that takes from its head what it appended at its tail then keeps its items in
// memory in its own order, which the processor reads ahead of a walk along it. Objects are
// value-initialised when handed out; the pool frees its blocks when it goes.
#pragma once

#include <cstddef>
#include <deque>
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
    T* object = free_.front();
    free_.pop_front();
    *object = T{};
    return object;
  }
  void Delete(T* object) { free_.push_back(object); }

 private:
  static constexpr std::size_t kBlock = 256;

  void Grow() {
    blocks_.push_back(std::make_unique<T[]>(kBlock));
    T* block = blocks_.back().get();
    for (std::size_t i = 0; i < kBlock; ++i) free_.push_back(block + i);
  }

  std::vector<std::unique_ptr<T[]>> blocks_;
  std::deque<T*> free_;
};

}  // namespace kve
