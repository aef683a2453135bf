#include "platform/files/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>

#include "platform/files/path.h"

namespace kve::platform {
namespace {

FileError LastError() { return FileError::FromErrno(errno); }

FileError ClosedError() { return FileError{FileErrorKind::kOther, EBADF}; }

// Offsets above the signed range cannot be given to the system.
bool FitsOffset(std::uint64_t offset) {
  return offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
}

int OpenFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return O_RDONLY;
    case OpenMode::kReadWrite:
      return O_RDWR;
    case OpenMode::kCreateAlways:
      return O_RDWR | O_CREAT | O_TRUNC;
    case OpenMode::kCreateAlwaysNoLink:
      return O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
    case OpenMode::kCreateNew:
      return O_RDWR | O_CREAT | O_EXCL;
    case OpenMode::kOpenAlways:
      return O_RDWR | O_CREAT;
    case OpenMode::kAppend:
      return O_WRONLY | O_CREAT | O_APPEND;
  }
  return O_RDONLY;
}

}  // namespace

File::~File() {
  if (descriptor_ >= 0) close(descriptor_);
}

File::File(File&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
  }
  return *this;
}

FileResult<File> File::Open(std::string_view engine_path, OpenMode mode) {
  FileResult<std::string> path = ResolveEnginePath(engine_path);
  if (!path) return path.error();
  // Without blocking, so that a FIFO or a device never holds the engine in open.
  int descriptor;
  do {
    descriptor = open(path->c_str(), OpenFlags(mode) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return LastError();
  File file(descriptor);
  // A folder opens for reading on Linux; the engine must see it refused like a write open.
  struct stat info;
  if (fstat(descriptor, &info) != 0) return LastError();
  if (S_ISDIR(info.st_mode)) return FileError{FileErrorKind::kIsFolder, EISDIR};
  if (!S_ISREG(info.st_mode)) return FileError{FileErrorKind::kOther, ENXIO};
  if (fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    return LastError();
  }
  if (mode == OpenMode::kRead) posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
  return file;
}

FileResult<std::size_t> File::Read(void* buffer, std::size_t size) {
  if (!is_open()) return ClosedError();
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = read(descriptor_, out + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

FileResult<std::size_t> File::Write(const void* data, std::size_t size) {
  if (!is_open()) return ClosedError();
  const auto* in = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    ssize_t put = write(descriptor_, in + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    done += static_cast<std::size_t>(put);
  }
  return done;
}

FileResult<std::size_t> File::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
  if (!is_open()) return ClosedError();
  if (!FitsOffset(offset)) return FileError{FileErrorKind::kOther, EINVAL};
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    if (!FitsOffset(offset + done)) break;
    ssize_t got = pread(descriptor_, out + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

FileResult<std::size_t> File::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
  if (!is_open()) return ClosedError();
  if (!FitsOffset(offset) || !FitsOffset(offset + size) || offset + size < offset) {
    return FileError{FileErrorKind::kOther, EFBIG};
  }
  const auto* in = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    ssize_t put = pwrite(descriptor_, in + done, size - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    done += static_cast<std::size_t>(put);
  }
  return done;
}

FileResult<void> File::Seek(std::uint64_t offset) {
  if (!is_open()) return ClosedError();
  if (!FitsOffset(offset)) return FileError{FileErrorKind::kOther, EINVAL};
  if (lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) < 0) return LastError();
  return {};
}

FileResult<std::uint64_t> File::Position() const {
  if (!is_open()) return ClosedError();
  off_t position = lseek(descriptor_, 0, SEEK_CUR);
  if (position < 0) return LastError();
  return static_cast<std::uint64_t>(position);
}

FileResult<std::uint64_t> File::Size() const {
  if (!is_open()) return ClosedError();
  struct stat info;
  if (fstat(descriptor_, &info) != 0) return LastError();
  return static_cast<std::uint64_t>(info.st_size);
}

FileResult<void> File::SetSize(std::uint64_t size) {
  if (!is_open()) return ClosedError();
  if (!FitsOffset(size)) return FileError{FileErrorKind::kOther, EFBIG};
  int result;
  do {
    result = ftruncate(descriptor_, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result != 0) return LastError();
  return {};
}

FileResult<void> File::Flush() {
  if (!is_open()) return ClosedError();
  if (fsync(descriptor_) != 0) return LastError();
  return {};
}

FileResult<FileTime> File::LastWriteTime() const {
  if (!is_open()) return ClosedError();
  struct stat info;
  if (fstat(descriptor_, &info) != 0) return LastError();
  return MakeFileTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
}

FileResult<void> File::Close() {
  if (!is_open()) return {};
  int descriptor = descriptor_;
  descriptor_ = -1;
  // Linux releases the descriptor even when close reports an error, so it is never retried.
  if (close(descriptor) != 0 && errno != EINTR) return LastError();
  return {};
}

}  // namespace kve::platform
