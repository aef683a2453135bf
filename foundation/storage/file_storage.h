// CFileStorage: a read-only storage on a file, opened by UTF-16 engine path for sequential
// reading. Sizes and positions are 32-bit; a larger file shows its first 4 GiB less one byte.
#pragma once

#include <cstdint>

#include "foundation/storage/storage_model.h"
#include "platform/files/file.h"

namespace kve {

// GetSize without an open file.
inline constexpr std::uint32_t kFileStorageNoFile = 0xFFFFFFFF;

class CFileStorage : public CStorageModel {
 public:
  CFileStorage() = default;

  // Opens an existing file for reading, only when closed; position 0, access readable.
  // 1 opened, 0 not.
  std::uint32_t Open(const char16_t* path);

  // Bytes between the position and the end; 0 without a file.
  std::uint32_t GetReadable() override;
  std::uint32_t GetWritable() override { return GetReadable(); }
  // The access stays readable.
  std::uint32_t SetAccess(std::uint32_t flags) override;
  // Moves to min(position, size); returns the position reached.
  std::uint32_t Seek(std::uint32_t position) override;
  std::uint32_t GetPosition() override { return position_; }
  // kFileStorageNoFile without a file.
  std::uint32_t GetSize() override;
  void Close() override;
  // The bytes moved, or kStreamFailed when the system call fails (as every write does on this
  // read-only file, and every call without a file).
  std::uint32_t ReadRaw(void* buffer, std::uint32_t n) override;
  std::uint32_t WriteRaw(const void* data, std::uint32_t n) override;

 private:
  platform::File file_;
  std::uint32_t position_ = 0;
};

}  // namespace kve
