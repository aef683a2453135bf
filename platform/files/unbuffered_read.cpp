/*
 * Reads the start of a regular file with O_DIRECT into an aligned block, then copies out just the
 * bytes asked for. Direct reads need a suitably aligned address, offset and length, so the
 * transfer is rounded up and the surplus dropped at the end.
 */
#include "platform/files/unbuffered_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/files/path.h"

namespace kve::platform {
namespace {

struct AlignedFree {
  void operator()(std::uint8_t* block) const { std::free(block); }
};

}  // namespace

FileResult<std::vector<std::uint8_t>> ReadUnbuffered(std::string_view engine_path,
                                                     std::uint64_t size) {
  FileResult<std::string> path = ResolveEnginePath(engine_path);
  if (!path) return path.error();
  // Without blocking on a FIFO or a device, which are refused below.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int descriptor = open(path->c_str(), kFlags | O_DIRECT);
  // EINVAL is how open reports a file system without O_DIRECT; other errors are passed on.
  if (descriptor < 0 && errno == EINVAL) descriptor = open(path->c_str(), kFlags);
  if (descriptor < 0) return FileError::FromErrno(errno);
  struct Closer {
    int descriptor;
    ~Closer() { close(descriptor); }
  } closer{descriptor};

  struct stat status {};
  if (fstat(descriptor, &status) != 0) return FileError::FromErrno(errno);
  if (S_ISDIR(status.st_mode)) return FileError{FileErrorKind::kIsFolder, EISDIR};
  if (!S_ISREG(status.st_mode)) return FileError{FileErrorKind::kOther, ENXIO};
  if (size == 0) size = static_cast<std::uint64_t>(status.st_size);
  // Size 10000 goes through 4096 and 8192 to 16384. The limit is tested before doubling, so
  // transfer cannot overflow, and it stays a multiple of the alignment, as aligned_alloc expects.
  std::uint64_t transfer = kUnbufferedUnit;
  while (transfer < size) {
    if (transfer > (std::uint64_t{1} << 40)) return FileError{FileErrorKind::kOther, ENOMEM};
    transfer *= 2;
  }
  std::unique_ptr<std::uint8_t, AlignedFree> block(
      static_cast<std::uint8_t*>(std::aligned_alloc(kUnbufferedUnit, transfer)));
  if (!block) return FileError{FileErrorKind::kOther, ENOMEM};

  std::uint64_t done = 0;
  while (done < transfer) {
    ssize_t got = pread(descriptor, block.get() + done, transfer - done, done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FileError::FromErrno(errno);
    // Reached when the file's length is a multiple of the unit, or zero. A 10000-byte file stops
    // below instead, as 10000 % 4096 is 1808.
    if (got == 0) break;
    done += static_cast<std::uint64_t>(got);
    // A direct read that ends off a unit boundary has met the end of the file.
    if (done % kUnbufferedUnit != 0) break;
  }
  std::uint64_t keep = std::min(done, size);
  return std::vector<std::uint8_t>(block.get(), block.get() + keep);
}

}  // namespace kve::platform
