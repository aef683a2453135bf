/*
 * Serves one archive entry as a stream: Open fixes the size, and each later read asks the archive
 * again by name and offset.
 */
#include "foundation/storage/archive_file_storage.h"

#include <algorithm>

namespace kve {

std::uint32_t CArchiveFileStorage::Open(DCArchive* archive, const char16_t* name) {
  std::uint32_t size = 0;
  // A null archive or name counts as not found, leaving size 0, so later reads return 0 before
  // reaching the archive.
  bool found = archive && name && archive->GetSize(&size, name) == 0;
  size_ = found ? size : 0;
  archive_ = archive;
  name_ = name ? name : u"";
  position_ = 0;
  return found ? 1 : 0;
}

std::uint32_t CArchiveFileStorage::SetAccess(std::uint32_t) { return access_; }

std::uint32_t CArchiveFileStorage::Seek(std::uint32_t position) {
  position_ = std::min(position, size_);
  return position_;
}

std::uint32_t CArchiveFileStorage::ReadRaw(void* buffer, std::uint32_t n) {
  // Seek and this clamp keep position_ at or below size_, so the subtraction cannot wrap.
  std::uint32_t count = std::min(n, size_ - position_);
  // A read of 0 bytes would mean "the whole entry" to the archive.
  if (count == 0 || !archive_) return 0;
  if (archive_->Read(buffer, name_.c_str(), position_, count) != 0) return 0;
  position_ += count;
  return count;
}

}  // namespace kve
