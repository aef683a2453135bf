// Byte streams of the audio library: an input stream that can be read and an output stream that
// can be written, each reporting how many bytes it can still give or take. Decoders, storages
// and ring buffers meet through these two interfaces.
//
// Either side can copy a run of bytes to or from the other through its own fixed 1024-byte
// transfer buffer, without allocating. A transfer moves at most n bytes in steps of at most one
// buffer, each step limited to what the source can give and the destination can take. It stops
// after a step that moved less than a whole buffer's worth of what was left, or once n bytes
// moved, and returns the bytes that were both read and written: a failed or short read or write
// ends it and counts only what really arrived. Bytes read but refused by the destination are
// lost, since a stream cannot take them back.
#pragma once

#include <array>
#include <cstdint>

namespace kve {

// Returned by reads and writes that were refused or failed outright.
inline constexpr std::uint32_t kStreamFailed = 0xFFFFFFFF;
inline constexpr std::uint32_t kStreamTransferBufferSize = 1024;

class COutputStreamModel;

class CInputStreamModel {
 public:
  CInputStreamModel() = default;
  virtual ~CInputStreamModel() = default;
  CInputStreamModel(const CInputStreamModel&) = delete;
  CInputStreamModel& operator=(const CInputStreamModel&) = delete;

  // Copies up to n bytes from this stream into the destination through this stream's buffer.
  virtual std::uint32_t TransferTo(COutputStreamModel* destination, std::uint32_t n);
  // Reads up to n bytes: the count read, or kStreamFailed.
  virtual std::uint32_t Read(void* buffer, std::uint32_t n) = 0;
  // The bytes that can still be read.
  virtual std::uint32_t GetReadable() = 0;

 protected:
  std::array<std::uint8_t, kStreamTransferBufferSize> transfer_buffer_{};
};

class COutputStreamModel {
 public:
  COutputStreamModel() = default;
  virtual ~COutputStreamModel() = default;
  COutputStreamModel(const COutputStreamModel&) = delete;
  COutputStreamModel& operator=(const COutputStreamModel&) = delete;

  // Copies up to n bytes from the source into this stream through this stream's buffer.
  virtual std::uint32_t TransferFrom(CInputStreamModel* source, std::uint32_t n);
  // Writes up to n bytes: the count written, or kStreamFailed.
  virtual std::uint32_t Write(const void* data, std::uint32_t n) = 0;
  // The bytes that can still be written.
  virtual std::uint32_t GetWritable() = 0;

 protected:
  std::array<std::uint8_t, kStreamTransferBufferSize> transfer_buffer_{};
};

}  // namespace kve
