// CMemoryStorage: a storage on an owned buffer of fixed size, used to hold decoded sound. It
// never grows: reads and writes stop at the end of the buffer. The owner sets the access flags
// (none at construction).
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/storage/storage_model.h"

namespace kve {

class CMemoryStorage : public CStorageModel {
 public:
  // A zeroed buffer of size bytes at position 0; no buffer (size 0) when it cannot be had.
  explicit CMemoryStorage(std::uint32_t size);

  std::uint32_t GetReadable() override { return size_ - position_; }
  std::uint32_t GetWritable() override { return size_ - position_; }
  // Moves to the position only when it is at most the size; returns 0 either way.
  std::uint32_t Seek(std::uint32_t position) override;
  std::uint32_t GetPosition() override { return position_; }
  std::uint32_t GetSize() override { return size_; }
  // Frees the buffer; size and position 0.
  void Close() override;
  // Copy min(n, size - position) bytes out or in and move past them: kStreamFailed without a
  // buffer or at the end.
  std::uint32_t ReadRaw(void* buffer, std::uint32_t n) override;
  std::uint32_t WriteRaw(const void* data, std::uint32_t n) override;

  // Replaces the buffer by a zeroed one of size bytes at position 0: 1. When that cannot be had
  // the storage is closed: 0.
  virtual std::uint32_t Reallocate(std::uint32_t size);
  // Moves the first min(size, old size) bytes into a new buffer of size bytes (the rest
  // zeroed), keeping the position as far as the new size allows: 1. 0 without a buffer, or when
  // the new one cannot be had (the old one is kept).
  virtual std::uint32_t Resize(std::uint32_t size);

  // The buffer itself, for work on its bytes in place; null without one. Valid until the next
  // Close, Reallocate, Resize or the storage's end.
  std::uint8_t* GetBuffer() { return buffer_.get(); }

 private:
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint32_t size_ = 0;
  std::uint32_t position_ = 0;
};

}  // namespace kve
