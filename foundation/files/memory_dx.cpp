/*
 * Pairs aligned allocation with its release, tracking the holding state apart from the pointer so
 * that a failed allocation still counts as holding.
 */
#include "foundation/files/memory_dx.h"

#include <new>

namespace kve {
namespace {

constexpr std::align_val_t kAlignment{16};

}  // namespace

CMemoryDX::~CMemoryDX() { Free(); }

void* CMemoryDX::Alloc(std::uint32_t size) {
  if (allocated_) return nullptr;
  block_ = ::operator new(size, kAlignment, std::nothrow);
  size_ = block_ ? size : 0;
  allocated_ = 1;
  return block_;
}

std::uint32_t CMemoryDX::Free() {
  std::uint32_t was = allocated_;
  // Memory from the aligned operator new must be released with the same alignment.
  if (block_) ::operator delete(block_, kAlignment);
  block_ = nullptr;
  size_ = 0;
  allocated_ = 0;
  return was;
}

}  // namespace kve
