/*
 * Maps an inaccessible address range once, then opens it from the front by changing page
 * protection, so the base address stays fixed while the usable part grows.
 */
#include "platform/system/reserved_memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace kve::platform {
namespace {

std::size_t RoundToPages(std::size_t bytes) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

ReservedMemory::ReservedMemory(std::size_t reserved_bytes) {
  const std::size_t size = RoundToPages(reserved_bytes);
  if (size == 0) return;
  void* base = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return;
  base_ = static_cast<std::uint8_t*>(base);
  reserved_ = size;
}

ReservedMemory::~ReservedMemory() {
  if (base_ != nullptr) munmap(base_, reserved_);
}

bool ReservedMemory::Commit(std::size_t bytes) {
  if (bytes <= committed_) return true;
  if (base_ == nullptr || bytes > reserved_) return false;
  // With 4096-byte pages a request for 5000 bytes commits 8192; since reserved_ is itself a
  // multiple of the page size, the rounding cannot pass its end.
  const std::size_t size = RoundToPages(bytes);
  if (mprotect(base_ + committed_, size - committed_, PROT_READ | PROT_WRITE) != 0) return false;
  committed_ = size;
  return true;
}

}  // namespace kve::platform
