// CRotateBuffer: a ring of bytes between a decoder and the sound feeder. Writes take at most the
// free room and reads give at most the filled bytes, each in at most two copies around the end
// of the ring. CRotateBufferSecurity is the same ring under its own lock, so that one thread may
// write while another reads.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/storage/stream_model.h"
#include "foundation/threads/exclusion_ctrl_light.h"

namespace kve {

// For one thread.
class CRotateBuffer : public CInputStreamModel, public COutputStreamModel {
 public:
  // A ring of capacity bytes, empty.
  explicit CRotateBuffer(std::uint32_t capacity);

  // Moves min(n, filled) bytes out from the read position; returns that count.
  std::uint32_t Read(void* out, std::uint32_t n) override;
  std::uint32_t GetReadable() override { return GetFilled(); }
  virtual std::uint32_t GetFilled();
  virtual std::uint32_t GetCapacity();
  // Empties the ring: both positions and the filled count back to 0.
  virtual void Reset();

  // Moves min(n, free) bytes in at the write position; returns that count.
  std::uint32_t Write(const void* data, std::uint32_t n) override;
  std::uint32_t GetWritable() override { return GetFree(); }
  virtual std::uint32_t GetFree();

 private:
  std::uint32_t write_position_ = 0;
  std::uint32_t read_position_ = 0;
  std::uint32_t filled_ = 0;
  const std::uint32_t capacity_;
  std::unique_ptr<std::uint8_t[]> ring_;
};

// Every operation under the ring's own lock.
class CRotateBufferSecurity : public CRotateBuffer {
 public:
  explicit CRotateBufferSecurity(std::uint32_t capacity) : CRotateBuffer(capacity) {}

  std::uint32_t Read(void* out, std::uint32_t n) override;
  std::uint32_t GetFilled() override;
  std::uint32_t GetCapacity() override;
  void Reset() override;
  std::uint32_t Write(const void* data, std::uint32_t n) override;
  std::uint32_t GetFree() override;

 private:
  CExclusionCtrlLight lock_;
};

}  // namespace kve
