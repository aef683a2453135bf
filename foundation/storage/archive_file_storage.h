// CArchiveFileStorage: a read-only storage on one entry of an archive, read through DCArchive
// at the storage's position. The archive is not owned and must outlive the storage's reads.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/archives/dc_archive.h"
#include "foundation/storage/storage_model.h"

namespace kve {

class CArchiveFileStorage : public CStorageModel {
 public:
  CArchiveFileStorage() { access_ = kStorageReadable; }

  // Takes the entry's size from the archive (0 when that fails) and keeps the archive and the
  // name; position 0. 1 when the entry was found, 0 when not.
  std::uint32_t Open(DCArchive* archive, const char16_t* name);

  std::uint32_t GetReadable() override { return size_ - position_; }
  // Nothing can be written.
  std::uint32_t GetWritable() override { return 0; }
  // The access stays readable.
  std::uint32_t SetAccess(std::uint32_t flags) override;
  // Moves to min(position, size); returns the position reached.
  std::uint32_t Seek(std::uint32_t position) override;
  std::uint32_t GetPosition() override { return position_; }
  std::uint32_t GetSize() override { return size_; }
  // Nothing to release.
  void Close() override {}
  // Reads min(n, size - position) bytes; 0 when nothing is left or the archive read fails.
  std::uint32_t ReadRaw(void* buffer, std::uint32_t n) override;
  std::uint32_t WriteRaw(const void*, std::uint32_t) override { return 0; }

 private:
  std::uint32_t position_ = 0;
  std::uint32_t size_ = 0;
  std::u16string name_;
  DCArchive* archive_ = nullptr;
};

}  // namespace kve
