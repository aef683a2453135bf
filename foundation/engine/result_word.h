// Result words: the u32 through which a background request reports to the thread that queued
// it, which polls the word until it changes. The worker stores with release order and the
// poller loads with acquire order, so whatever the worker wrote before (a loaded buffer) is seen
// once the word is. A word must be 4-byte aligned to be atomic; an unaligned one (a script's
// odd pointer) still gets the ordering, through fences.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

namespace kve {

inline void StoreResultWord(std::uint32_t* word, std::uint32_t value) {
  if (reinterpret_cast<std::uintptr_t>(word) % alignof(std::uint32_t) == 0) {
    std::atomic_ref<std::uint32_t>(*word).store(value, std::memory_order_release);
  } else {
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(word, &value, sizeof value);
  }
}

inline std::uint32_t LoadResultWord(const std::uint32_t* word) {
  if (reinterpret_cast<std::uintptr_t>(word) % alignof(std::uint32_t) == 0) {
    return std::atomic_ref<std::uint32_t>(*const_cast<std::uint32_t*>(word))
        .load(std::memory_order_acquire);
  }
  std::uint32_t value;
  std::memcpy(&value, word, sizeof value);
  std::atomic_thread_fence(std::memory_order_acquire);
  return value;
}

}  // namespace kve
