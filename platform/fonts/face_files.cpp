/*
 * Maps whole font files read-only and shares each mapping by reference count. Each lookup asks for
 * the path's current status and compares it with the one recorded at mapping time, so a replaced
 * file is mapped anew.
 */
#include "platform/fonts/face_files.h"

#include <fcntl.h>
#include <sys/mman.h>

#include "platform/files/posix_handles.h"

namespace kve::platform::fonts_internal {
std::shared_ptr<const FaceFile> FaceFile::Map(const std::string& path) {
  const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  // An empty file is turned away here because mmap refuses a length of zero.
  if (file.get() < 0 || fstat(file.get(), &status) != 0 || status.st_size <= 0) return nullptr;
  const auto size = static_cast<std::size_t>(status.st_size);
  // The mapping stays valid after the descriptor is closed.
  void* data = mmap(nullptr, size, PROT_READ, MAP_SHARED, file.get(), 0);
  if (data == MAP_FAILED) return nullptr;
  // The constructor is private, which rules out make_shared.
  std::shared_ptr<FaceFile> mapped(new FaceFile);
  mapped->data_ = static_cast<const std::uint8_t*>(data);
  mapped->size_ = size;
  mapped->device_ = status.st_dev;
  mapped->inode_ = status.st_ino;
  mapped->modified_ = status.st_mtim;
  return mapped;
}

FaceFile::~FaceFile() { munmap(const_cast<std::uint8_t*>(data_), size_); }

bool FaceFile::Matches(const struct stat& status) const {
  return status.st_dev == device_ && status.st_ino == inode_ &&
         static_cast<std::size_t>(status.st_size) == size_ &&
         status.st_mtim.tv_sec == modified_.tv_sec && status.st_mtim.tv_nsec == modified_.tv_nsec;
}

std::shared_ptr<const FaceFile> FaceFiles::Get(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return nullptr;
  auto kept = files_.find(path);
  if (kept != files_.end()) {
    if (kept->second->Matches(status)) return kept->second;
    // This drops only the cache's own reference; faces still using the old mapping keep it.
    files_.erase(kept);
  }
  std::shared_ptr<const FaceFile> mapped = FaceFile::Map(path);
  if (mapped != nullptr) files_[path] = mapped;
  return mapped;
}

}  // namespace kve::platform::fonts_internal
