/*
 * Wraps a platform file as a storage and keeps its own 32-bit position beside the file's. Open
 * resets that position, Seek moves it together with the file, and raw reads and writes advance it
 * by the bytes really moved. The size is asked of the file on each call rather than kept.
 */
#include "foundation/storage/file_storage.h"

#include <algorithm>
#include <optional>
#include <string>

#include "foundation/text/text_conversion.h"

namespace kve {

std::uint32_t CFileStorage::Open(const char16_t* path) {
  // An open storage refuses a second Open and keeps its file, position and access; call Close
  // first.
  if (file_.is_open() || !path) return 0;
  std::optional<std::string> utf8 = ToMultiByteString(path, kEncodingUtf8);
  if (!utf8) return 0;
  platform::FileResult<platform::File> file =
      platform::File::Open(*utf8, platform::OpenMode::kRead);
  if (!file) return 0;
  file_ = std::move(*file);
  position_ = 0;
  access_ = kStorageReadable;
  return 1;
}

std::uint32_t CFileStorage::GetReadable() {
  if (!file_.is_open()) return 0;
  std::uint32_t size = GetSize();
  // The comparison keeps the unsigned subtraction from wrapping when the file is now shorter than
  // the position.
  return size > position_ ? size - position_ : 0;
}

std::uint32_t CFileStorage::SetAccess(std::uint32_t) { return access_; }

std::uint32_t CFileStorage::Seek(std::uint32_t position) {
  if (!file_.is_open()) return position_;
  std::uint32_t target = std::min(position, GetSize());
  // The position changes only after the file itself has moved, so a failed seek leaves both in
  // step.
  if (file_.Seek(target)) position_ = target;
  return position_;
}

std::uint32_t CFileStorage::GetSize() {
  platform::FileResult<std::uint64_t> size = file_.Size();
  if (!size) return kFileStorageNoFile;
  // The largest size that cannot be mistaken for "no file".
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(*size, kFileStorageNoFile - 1));
}

void CFileStorage::Close() {
  (void)file_.Close();  // a read-only file loses nothing when its close fails
  position_ = 0;
}

std::uint32_t CFileStorage::ReadRaw(void* buffer, std::uint32_t n) {
  platform::FileResult<std::size_t> read = file_.Read(buffer, n);
  if (!read) return kStreamFailed;
  position_ += static_cast<std::uint32_t>(*read);
  return static_cast<std::uint32_t>(*read);
}

std::uint32_t CFileStorage::WriteRaw(const void* data, std::uint32_t n) {
  platform::FileResult<std::size_t> written = file_.Write(data, n);
  if (!written) return kStreamFailed;
  position_ += static_cast<std::uint32_t>(*written);
  return static_cast<std::uint32_t>(*written);
}

}  // namespace kve
