/*
 * Keeps bytes in one zeroed heap block, with size_ and position_ describing it. Reads and writes
 * share that position, so after filling the buffer a caller must Seek back to read it.
 */
#include "foundation/storage/memory_storage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kve {
namespace {

std::unique_ptr<std::uint8_t[]> AllocateZeroed(std::uint32_t size) {
  // The trailing parentheses zero the bytes, and nothrow turns a failed allocation into null.
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]());
}

}  // namespace

CMemoryStorage::CMemoryStorage(std::uint32_t size) : buffer_(AllocateZeroed(size)) {
  if (buffer_) size_ = size;
}

std::uint32_t CMemoryStorage::Seek(std::uint32_t position) {
  if (position <= size_) position_ = position;
  return 0;
}

void CMemoryStorage::Close() {
  buffer_.reset();
  size_ = 0;
  position_ = 0;
}

std::uint32_t CMemoryStorage::ReadRaw(void* buffer, std::uint32_t n) {
  // The end answers kStreamFailed, not 0, even when n is 0.
  if (!buffer_ || position_ >= size_) return kStreamFailed;
  std::uint32_t count = std::min(n, size_ - position_);
  if (count > 0) std::memcpy(buffer, buffer_.get() + position_, count);
  position_ += count;
  return count;
}

std::uint32_t CMemoryStorage::WriteRaw(const void* data, std::uint32_t n) {
  if (!buffer_ || position_ >= size_) return kStreamFailed;
  std::uint32_t count = std::min(n, size_ - position_);
  if (count > 0) std::memcpy(buffer_.get() + position_, data, count);
  position_ += count;
  return count;
}

std::uint32_t CMemoryStorage::Reallocate(std::uint32_t size) {
  // The old block is freed first, so both never exist at once; its contents are lost even on
  // failure.
  buffer_.reset();
  buffer_ = AllocateZeroed(size);
  if (!buffer_) {
    Close();
    return 0;
  }
  size_ = size;
  position_ = 0;
  return 1;
}

std::uint32_t CMemoryStorage::Resize(std::uint32_t size) {
  if (!buffer_) return 0;
  std::unique_ptr<std::uint8_t[]> resized = AllocateZeroed(size);
  if (!resized) return 0;
  // Growing from 8 to 12 bytes copies 8 and leaves the last 4 zero.
  std::memcpy(resized.get(), buffer_.get(), std::min(size, size_));
  buffer_ = std::move(resized);
  size_ = size;
  // A position past a shrunken end would make the bytes left count wrap around.
  position_ = std::min(position_, size_);
  return 1;
}

}  // namespace kve
