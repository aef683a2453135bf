/*
 * Presents one byte range of a file as a stream of its own. Open fixes the range in base_ and
 * length_, while position_ is an offset in the whole file that Seek converts only when it reports
 * it. Seek clamps to the range and Read cuts requests at its end, which keeps requests inside it.
 * Read, Seek and Stat need an open file and otherwise answer kStreamHandleClosed.
 */
#include "media/movies/yc_archive_stream.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace kve {

std::uint32_t YCArchiveStream::Create(YCArchiveStream** out) {
  if (out == nullptr) return kStreamInvalidArgument;
  *out = new (std::nothrow) YCArchiveStream();
  return *out != nullptr ? kStreamOk : kStreamOutOfMemory;
}

std::uint32_t YCArchiveStream::Open(const std::u16string& path, const std::u16string& name,
                                    std::int64_t base, std::int64_t length) {
  // Comes before the checks, so an Open with bad arguments also ends the earlier file.
  Close();
  // Subtracting instead of adding avoids overflow in the check itself, and lets later code add
  // base_ and length_ freely.
  if (base < 0 || length < 0 || length > INT64_MAX - base) return kStreamInvalidArgument;
  if (file_.OpenRead(path.c_str()) == 0) return StreamErrorFromSystem(file_.GetLastError());
  try {
    name_ = name;
  } catch (const std::bad_alloc&) {
    // The file is already open here, so it is closed again before the failure is reported.
    Close();
    return kStreamOutOfMemory;
  }
  base_ = base;
  length_ = length;
  return Seek(0, static_cast<std::uint32_t>(StreamSeekOrigin::kSet), nullptr);
}

void YCArchiveStream::Close() { file_.Close(); }

std::uint32_t YCArchiveStream::Read(void* buffer, std::uint32_t count, std::uint32_t* read) {
  if (read != nullptr) *read = 0;
  if (!file_.IsOpen()) return kStreamHandleClosed;
  const std::int64_t end = base_ + length_;
  const std::int64_t left = std::max<std::int64_t>(end - position_, 0);
  // With base_ 100, length_ 50 and position_ 140, a request for 20 is cut to 10. At the end it
  // becomes 0, which returns kStreamOk with nothing read.
  const auto wanted = static_cast<std::uint32_t>(std::min<std::int64_t>(count, left));
  const std::uint32_t done =
      wanted == 0 ? 0 : file_.ReadAt(static_cast<std::uint64_t>(position_), buffer, wanted);
  position_ += done;
  if (read != nullptr) *read = done;
  return kStreamOk;
}

std::uint32_t YCArchiveStream::Seek(std::int64_t move, std::uint32_t origin,
                                    std::uint64_t* new_position) {
  if (!file_.IsOpen()) return kStreamHandleClosed;
  std::int64_t from = 0;
  switch (static_cast<StreamSeekOrigin>(origin)) {
    case StreamSeekOrigin::kSet:
      from = base_;
      break;
    case StreamSeekOrigin::kCurrent:
      from = position_;
      break;
    case StreamSeekOrigin::kEnd:
      from = base_ + length_;
      break;
    default:
      return kStreamInvalidArgument;
  }
  // Clamped before adding, so no move can overflow the sum.
  const std::int64_t low = base_ - from;
  const std::int64_t high = base_ + length_ - from;
  // With base_ 100, length_ 50 and position_ 120, a move of -30 from the current position is
  // clamped to -20 and reports 0. Overshooting is thus not an error.
  position_ = from + std::clamp(move, low, high);
  if (new_position != nullptr) *new_position = static_cast<std::uint64_t>(position_ - base_);
  return kStreamOk;
}

std::uint32_t YCArchiveStream::Stat(StreamStat* out, std::uint32_t flags) {
  if (out == nullptr) return kStreamInvalidArgument;
  if (!file_.IsOpen()) return kStreamHandleClosed;
  *out = StreamStat{};
  if ((flags & kStreamStatNoName) == 0) {
    try {
      out->name = name_;
    } catch (const std::bad_alloc&) {
      return kStreamOutOfMemory;
    }
  }
  out->type = kStreamTypeStream;
  out->size = static_cast<std::uint64_t>(length_);
  return kStreamOk;
}

}  // namespace kve
