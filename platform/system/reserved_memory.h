// An address range reserved once whose pages are committed as it grows: memory in it never
// moves, and committed pages stay usable until the range is released.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kve::platform {

class ReservedMemory {
 public:
  // Reserves the range without committing anything; data() is null when the system refused.
  explicit ReservedMemory(std::size_t reserved_bytes);
  ~ReservedMemory();
  ReservedMemory(const ReservedMemory&) = delete;
  ReservedMemory& operator=(const ReservedMemory&) = delete;

  std::uint8_t* data() const { return base_; }
  std::size_t reserved() const { return reserved_; }
  std::size_t committed() const { return committed_; }
  // Makes the first bytes of the range usable (zero-filled when first committed); false when
  // they lie past the reservation or the system refused. Never shrinks what is committed.
  bool Commit(std::size_t bytes);

 private:
  std::uint8_t* base_ = nullptr;
  std::size_t reserved_ = 0;
  std::size_t committed_ = 0;
};

}  // namespace kve::platform
