/*
 * Serves a byte range of a file as a stream: Open checks that the range lies in the file and
 * remembers its start, and SetPointer and Read then count positions from there. The position is
 * shared, so a thread that seeks and then reads must hold the stream's lock around both calls if
 * others use it too. A failed Open leaves the stream closed.
 */
#include "media/movies/dc_file_slice_stream.h"

#include <algorithm>
#include <memory>
#include <new>

#include "platform/system/time.h"

namespace kve {

DCFileSliceStream::DCFileSliceStream() : start_time_(platform::GetTickMilliseconds()) {}

DCFileSliceStream::~DCFileSliceStream() { file_.Close(); }

std::uint32_t DCFileSliceStream::Open(const std::u16string& path, std::int64_t length,
                                      std::int64_t offset) {
  lock_.Lock();
  open_ = false;
  file_.Close();
  bool opened = false;
  if (offset >= 0 && length >= 0 && file_.OpenRead(path.c_str()) != 0) {
    const auto size = static_cast<std::int64_t>(file_.GetSize());
    const auto probe = static_cast<std::uint32_t>(std::min<std::int64_t>(length, kProbeSize));
    // A failed allocation becomes a failed open; an exception here would leave the lock held.
    const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[probe]);
    // Checking offset first keeps size - offset from going negative; with size 1000, offset 900
    // and length 200, only 100 bytes remain and the open fails.
    opened = buffer && offset <= size && length <= size - offset &&
             file_.ReadAt(static_cast<std::uint64_t>(offset), buffer.get(), probe) == probe;
    if (!opened) file_.Close();
  }
  if (opened) {
    length_ = length;
    offset_ = offset;
    position_ = 0;
    open_ = true;
  }
  lock_.Unlock();
  return opened ? 0 : 1;
}

std::uint32_t DCFileSliceStream::SetPointer(std::int64_t position) {
  lock_.Lock();
  // The length itself is allowed: a read there delivers 0 bytes and still answers 0.
  const bool inside = position >= 0 && position <= length_;
  if (inside) position_ = position;
  lock_.Unlock();
  return inside ? 0 : 1;
}

std::uint32_t DCFileSliceStream::Read(void* buffer, std::uint32_t count, bool align,
                                      std::uint32_t* read) {
  (void)align;
  if (read != nullptr) *read = 0;
  lock_.Lock();
  if (!open_) {
    lock_.Unlock();
    return 1;
  }
  const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(count, length_ - position_));
  // The clock is read only when the rate could hold this read back.
  const std::uint64_t due = static_cast<std::uint64_t>(position_ + n) / bytes_per_ms_;
  if (due != 0) {
    const std::uint32_t elapsed = platform::GetTickMilliseconds() - start_time_;
    if (elapsed < due) platform::SleepMilliseconds(static_cast<std::uint32_t>(due - elapsed));
  }
  const std::uint32_t done =
      n == 0 ? 0 : file_.ReadAt(static_cast<std::uint64_t>(offset_ + position_), buffer, n);
  const bool failed = n != 0 && done == 0;
  position_ += done;
  if (read != nullptr) *read = done;
  lock_.Unlock();
  return failed ? 1 : 0;
}

std::int64_t DCFileSliceStream::Size(std::int64_t* available) {
  if (available != nullptr) *available = length_;
  return length_;
}

}  // namespace kve
