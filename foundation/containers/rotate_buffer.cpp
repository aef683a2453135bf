/*
 * Implements the byte ring and its locked variant. Write and Read each move their own position
 * around the ring and meet in the filled count, which tells a full ring from an empty one when the
 * positions are equal. The locked class wraps the same bodies in a scoped lock.
 */
#include "foundation/containers/rotate_buffer.h"

#include <algorithm>
#include <cstring>

namespace kve {
namespace {

// Holds the lock until the scope ends, so a returned value is computed before the lock is
// released.
class Locked {
 public:
  explicit Locked(CExclusionCtrlLight& lock) : lock_(lock) { lock_.Enter(); }
  ~Locked() { lock_.Leave(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  CExclusionCtrlLight& lock_;
};

}  // namespace

CRotateBuffer::CRotateBuffer(std::uint32_t capacity)
    : capacity_(capacity), ring_(new std::uint8_t[capacity]()) {}

std::uint32_t CRotateBuffer::Read(void* out, std::uint32_t n) {
  std::uint32_t count = std::min(n, filled_);
  // A capacity of 0 also ends here, before the modulo below could divide by zero.
  if (count == 0 || !out) return 0;
  // With capacity 8, position 6 and count 5, 2 bytes come from the end and 3 from the start,
  // leaving the position at 3.
  std::uint32_t first = std::min(count, capacity_ - read_position_);
  auto* bytes = static_cast<std::uint8_t*>(out);
  std::memcpy(bytes, ring_.get() + read_position_, first);
  std::memcpy(bytes + first, ring_.get(), count - first);
  read_position_ = (read_position_ + count) % capacity_;
  filled_ -= count;
  return count;
}

std::uint32_t CRotateBuffer::GetFilled() { return filled_; }

std::uint32_t CRotateBuffer::GetCapacity() { return capacity_; }

void CRotateBuffer::Reset() {
  write_position_ = 0;
  read_position_ = 0;
  filled_ = 0;
}

std::uint32_t CRotateBuffer::Write(const void* data, std::uint32_t n) {
  std::uint32_t count = std::min(n, capacity_ - filled_);
  if (count == 0 || !data) return 0;
  std::uint32_t first = std::min(count, capacity_ - write_position_);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::memcpy(ring_.get() + write_position_, bytes, first);
  std::memcpy(ring_.get(), bytes + first, count - first);
  write_position_ = (write_position_ + count) % capacity_;
  filled_ += count;
  return count;
}

std::uint32_t CRotateBuffer::GetFree() { return capacity_ - filled_; }

std::uint32_t CRotateBufferSecurity::Read(void* out, std::uint32_t n) {
  Locked locked(lock_);
  // The qualified name bypasses virtual dispatch; a plain call would come back to this override.
  return CRotateBuffer::Read(out, n);
}

std::uint32_t CRotateBufferSecurity::GetFilled() {
  Locked locked(lock_);
  return CRotateBuffer::GetFilled();
}

std::uint32_t CRotateBufferSecurity::GetCapacity() {
  Locked locked(lock_);
  return CRotateBuffer::GetCapacity();
}

void CRotateBufferSecurity::Reset() {
  Locked locked(lock_);
  CRotateBuffer::Reset();
}

std::uint32_t CRotateBufferSecurity::Write(const void* data, std::uint32_t n) {
  Locked locked(lock_);
  return CRotateBuffer::Write(data, n);
}

// The answer is a snapshot: a reader may raise it before the next Write, and another writer may
// lower it.
std::uint32_t CRotateBufferSecurity::GetFree() {
  Locked locked(lock_);
  return CRotateBuffer::GetFree();
}

}  // namespace kve
