/*
 * Wraps a platform file handle behind 1/0 and byte-count results. Both opens convert the UTF-16
 * path to UTF-8, open the file, and only on success store handle and path together, so a failed
 * open leaves the object closed. Reads, writes and seeks go to the handle, while creation and
 * access times, and changes of times, go through the stored path.
 */
#include "foundation/files/dc_file.h"

#include <optional>

#include "foundation/text/text_conversion.h"
#include "platform/files/file_system.h"

namespace kve {
namespace {

std::uint32_t ErrorCode(const platform::FileError& error) {
  switch (error.kind) {
    case platform::FileErrorKind::kNotFound:
      return kFileErrorNotFound;
    case platform::FileErrorKind::kAccessDenied:
      return kFileErrorAccessDenied;
    default:
      return kFileErrorOther;
  }
}

}  // namespace

DCFile::~DCFile() { Close(); }

std::uint32_t DCFile::OpenRead(const char16_t* path) {
  // Returns before last_error_ is touched, so GetLastError still tells of an earlier failed open,
  // not of this refusal.
  if (IsOpen()) return 0;
  // A null path takes the same way out as one that does not convert: both end as
  // kFileErrorBadName.
  std::optional<std::string> utf8 = path ? ToMultiByteString(path, kEncodingUtf8) : std::nullopt;
  if (!utf8) {
    last_error_ = kFileErrorBadName;
    return 0;
  }
  platform::FileResult<platform::File> file =
      platform::File::Open(*utf8, platform::OpenMode::kRead);
  if (!file) {
    last_error_ = ErrorCode(file.error());
    return 0;
  }
  file_ = std::move(*file);
  path_ = std::move(*utf8);
  return 1;
}

std::uint32_t DCFile::OpenWrite(const char16_t* path, std::uint32_t mode) {
  if (IsOpen()) return 0;
  std::optional<std::string> utf8 = path ? ToMultiByteString(path, kEncodingUtf8) : std::nullopt;
  // Failures here, unlike those in OpenRead, are not recorded in last_error_.
  if (!utf8) return 0;
  platform::FileResult<platform::File> file = platform::File::Open(
      *utf8, mode == 1 ? platform::OpenMode::kOpenAlways : platform::OpenMode::kCreateAlways);
  if (!file) return 0;
  file_ = std::move(*file);
  path_ = std::move(*utf8);
  return 1;
}

std::uint64_t DCFile::GetSize() {
  platform::FileResult<std::uint64_t> size = file_.Size();
  return size ? *size : 0;
}

std::uint32_t DCFile::Seek(std::uint64_t offset) { return file_.Seek(offset) ? 1 : 0; }

std::uint32_t DCFile::Read(void* buffer, std::uint32_t size) {
  platform::FileResult<std::size_t> done = file_.Read(buffer, size);
  return done ? static_cast<std::uint32_t>(*done) : 0;
}

std::uint32_t DCFile::ReadAt(std::uint64_t offset, void* buffer, std::uint32_t size) const {
  platform::FileResult<std::size_t> done = file_.ReadAt(offset, buffer, size);
  return done ? static_cast<std::uint32_t>(*done) : 0;
}

std::uint32_t DCFile::Write(const void* data, std::uint32_t size) {
  platform::FileResult<std::size_t> done = file_.Write(data, size);
  return done ? static_cast<std::uint32_t>(*done) : 0;
}

void DCFile::Close() {
  if (!IsOpen()) return;
  (void)file_.Close();
  // The path belongs to the open handle; the time functions check IsOpen before they use it.
  path_.clear();
}

std::uint32_t DCFile::GetFileTime(platform::FileTime* creation, platform::FileTime* last_access,
                                  platform::FileTime* last_write) {
  if (!IsOpen()) return 0;
  // The write time comes from the handle and is stored before the lookup by path. If that lookup
  // then fails, the result is 0 although *last_write has already changed.
  if (last_write) {
    platform::FileResult<platform::FileTime> time = file_.LastWriteTime();
    if (!time) return 0;
    *last_write = *time;
  }
  if (creation || last_access) {
    platform::FileResult<platform::FileTimes> times = platform::GetFileTimes(path_);
    if (!times) return 0;
    if (creation) *creation = times->creation;
    if (last_access) *last_access = times->last_access;
  }
  return 1;
}

std::uint32_t DCFile::SetFileTime(const platform::FileTime*, const platform::FileTime* last_access,
                                  const platform::FileTime* last_write) {
  if (!IsOpen()) return 0;
  // A null pointer leaves its optional empty, so that time is passed on as not given.
  std::optional<platform::FileTime> access, write;
  if (last_access) access = *last_access;
  if (last_write) write = *last_write;
  return platform::SetFileTimes(path_, access, write) ? 1 : 0;
}

}  // namespace kve
