// CMemoryDX: the owner of one memory block aligned to 16 bytes, in which bitmaps, VM thread
// areas and the display and sound subsystems keep their pixel and data buffers. It is empty or
// holding; a holding object refuses a second allocation until its block is freed.
#pragma once

#include <cstdint>

namespace kve {

class CMemoryDX {
 public:
  CMemoryDX() = default;
  virtual ~CMemoryDX();
  CMemoryDX(const CMemoryDX&) = delete;
  CMemoryDX& operator=(const CMemoryDX&) = delete;

  // Allocates size bytes aligned to 16 and returns the block. Null, keeping the block, when one
  // is held already. Null also when memory runs out; the object then counts as holding all the
  // same, so Free must be called before the next Alloc.
  void* Alloc(std::uint32_t size);
  // Frees the block; returns 1 when the object was holding, 0 when it was empty.
  std::uint32_t Free();

  void* GetBlock() const { return block_; }
  std::uint32_t GetSize() const { return size_; }
  bool IsAllocated() const { return allocated_ != 0; }

 private:
  std::uint32_t allocated_ = 0;
  void* block_ = nullptr;
  std::uint32_t size_ = 0;
};

}  // namespace kve
