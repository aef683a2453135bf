// Decoding of Ogg Vorbis streams that the caller reads itself: the stream is opened over four
// callbacks (read, seek, close, tell, shaped like the C library's stdio calls), then decoded into
// planar float samples, moved to a PCM frame and closed. A link of a chained stream may have a
// channel count of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kve::platform {

struct VorbisStreamCallbacks {
  // Reads up to size * count bytes; the bytes read (0 at the end or on failure).
  std::size_t (*read)(void* buffer, std::size_t size, std::size_t count, void* source);
  // Moves by offset from the start (whence 0), the position (1) or the end (2): 0 or -1.
  int (*seek)(void* source, std::int64_t offset, int whence);
  int (*close)(void* source);
  // The position, or -1.
  long (*tell)(void* source);
};

// ReadFloat's answer for a gap in the stream's data; the next read goes on after it.
inline constexpr long kVorbisHole = -3;

class VorbisFile {
 public:
  VorbisFile();
  // Clears an open stream.
  ~VorbisFile();
  VorbisFile(const VorbisFile&) = delete;
  VorbisFile& operator=(const VorbisFile&) = delete;

  // Opens the stream at the source's position (no bytes read before): 0, or a negative library
  // code with nothing open. Clears a stream that was open.
  int Open(void* source, const VorbisStreamCallbacks& callbacks);
  bool IsOpen() const;
  // The channel count of a link (-1: the current one); 0 when not open.
  int GetChannels(int link = -1) const;
  // Decodes at most frames frames and points *channels at one array of samples per channel of
  // the link that gave them: the frames decoded, 0 at the end, kVorbisHole at a gap, another
  // negative code on failure. *link names that link.
  long ReadFloat(float*** channels, int frames, int* link);
  // Moves to the PCM frame: 0 or a negative code.
  int PcmSeek(std::int64_t frame);
  // Closes the stream (its close callback runs); nothing when not open.
  void Clear();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kve::platform
