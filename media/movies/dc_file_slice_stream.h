// DCFileSliceStream: a byte range of a file (a movie stored in an archive, or a whole file) as
// the stream from which the movie graph's reader pulls its data, from the graph's threads. Reads
// go straight into the reader's buffer, under the stream's lock, which the reader may also hold
// around several calls (Lock, Unlock).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/files/dc_file.h"
#include "platform/system/sync.h"

namespace kve {

class DCFileSliceStream {
 public:
  static constexpr std::uint32_t kProbeSize = 0x20000;
  // Bytes per millisecond that reads may deliver; this rate never waits.
  static constexpr std::uint32_t kUnthrottled = 0xFFFFFFFF;

  DCFileSliceStream();
  virtual ~DCFileSliceStream();
  DCFileSliceStream(const DCFileSliceStream&) = delete;
  DCFileSliceStream& operator=(const DCFileSliceStream&) = delete;

  // Opens the file at the engine path and reads the slice's first 128 KiB (all of a shorter
  // slice) as a probe: 0 open; 1 when the file cannot be opened, the slice does not lie inside
  // it or the probe comes short.
  virtual std::uint32_t Open(const std::u16string& path, std::int64_t length, std::int64_t offset);
  // 0, or 1 (nothing changed) for a position below 0 or past the length.
  virtual std::uint32_t SetPointer(std::int64_t position);
  // Reads up to count bytes at the position into the buffer, never past the slice's end, and
  // moves on by the bytes the file delivered (*read; fewer when the file was shortened): 0; 1
  // with 0 bytes when not open or when the file delivers nothing. Only the first *read bytes of
  // the buffer are meaningful.
  virtual std::uint32_t Read(void* buffer, std::uint32_t count, bool align, std::uint32_t* read);
  // The length; all of it is available.
  virtual std::int64_t Size(std::int64_t* available);
  virtual std::uint32_t Alignment() { return 1; }
  virtual void Lock() { lock_.Lock(); }
  virtual void Unlock() { lock_.Unlock(); }

 private:
  platform::RecursiveMutex lock_;
  std::int64_t length_ = 0;
  std::int64_t position_ = 0;
  std::uint32_t bytes_per_ms_ = kUnthrottled;
  std::uint32_t start_time_ = 0;
  DCFile file_;
  std::int64_t offset_ = 0;
  bool open_ = false;
};

}  // namespace kve
