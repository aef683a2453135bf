// YCArchiveStream: a read-only stream over a slice of a file (a movie stored in an archive, or a
// whole file), through which the movie player's demuxer reads. Positions seen through the stream
// count from the slice's first byte, and nothing outside the slice can be read. Reads are
// positioned reads of the file, so the stream keeps its own position.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/files/dc_file.h"
#include "media/movies/yc_ref_counted_object.h"

namespace kve {

// Stream results: 0, or the system's failure codes.
inline constexpr std::uint32_t kStreamOk = 0;
inline constexpr std::uint32_t kStreamFail = 0x80004005;
inline constexpr std::uint32_t kStreamHandleClosed = 0x80070006;
inline constexpr std::uint32_t kStreamOutOfMemory = 0x8007000E;
inline constexpr std::uint32_t kStreamInvalidArgument = 0x80070057;
// A system error number as a stream result.
constexpr std::uint32_t StreamErrorFromSystem(std::uint32_t error) {
  return 0x80070000u | (error & 0xFFFFu);
}

enum class StreamSeekOrigin : std::uint32_t { kSet = 0, kCurrent = 1, kEnd = 2 };

inline constexpr std::uint32_t kStreamStatNoName = 1;
inline constexpr std::uint32_t kStreamTypeStream = 2;

// What Stat reports; the name is the caller's copy.
struct StreamStat {
  std::u16string name;
  std::uint32_t type = 0;
  std::uint64_t size = 0;
  std::uint32_t mode = 0;
  std::uint32_t locks_supported = 0;
};

class YCArchiveStream : public YCRefCountedObject {
 public:
  // A new closed stream with a count of 1 in *out: kStreamOk, kStreamInvalidArgument for a null
  // out, kStreamOutOfMemory.
  static std::uint32_t Create(YCArchiveStream** out);

  // Opens the file at the engine path (closing an open one first) and takes the slice of length
  // bytes at base; name is what Stat reports. A failed open gives the system's error as a stream
  // result. The stream is then at offset 0 of the slice.
  std::uint32_t Open(const std::u16string& path, const std::u16string& name, std::int64_t base,
                     std::int64_t length);
  void Close();

  // Reads up to count bytes, never past the slice's end (0 bytes at the end is kStreamOk), and
  // moves on by the bytes read. *read (when given) the bytes read. kStreamHandleClosed.
  std::uint32_t Read(void* buffer, std::uint32_t count, std::uint32_t* read);
  // Moves to the target (clamped to the slice) and reports it relative to the slice when asked:
  // kStreamHandleClosed, kStreamInvalidArgument for another origin.
  std::uint32_t Seek(std::int64_t move, std::uint32_t origin, std::uint64_t* new_position);
  // Type stream, size the slice's length, and the name unless flags hold kStreamStatNoName:
  // kStreamInvalidArgument for a null out, kStreamHandleClosed.
  std::uint32_t Stat(StreamStat* out, std::uint32_t flags);

 private:
  YCArchiveStream() = default;
  ~YCArchiveStream() override = default;

  std::u16string name_;
  DCFile file_;
  std::int64_t position_ = 0;  // absolute, in the file
  std::int64_t base_ = 0;
  std::int64_t length_ = 0;
};

}  // namespace kve
