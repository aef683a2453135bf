// Where a loader puts what it loads: into a buffer that the caller provides (large enough for
// the result), or, when the caller provides none, into a block that the loader allocates and the
// holder then owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kve {

struct DataHolder {
  // The destination; null asks the loader to allocate one.
  std::uint8_t* buffer = nullptr;
  // The block a loader allocated; buffer points at it.
  std::unique_ptr<std::uint8_t[]> owned;

  // Gives the holder a new block of its own of size bytes, freeing the one it owned before, and
  // points buffer at it. False, leaving the holder as it was, when memory runs out.
  bool Allocate(std::size_t size);
};

}  // namespace kve
