// The bit streams of the block-transform codec: bits packed most significant first, each
// stream ending at a byte boundary with unused bits 0. The reader never reads past its bytes:
// bits beyond them read as 0, and Overrun tells afterwards whether any were consumed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kve {

class DctBitReader {
 public:
  DctBitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // Tops the buffer up to at least 57 bits.
  void Fill() {
    if (count_ > 56) return;
    if (next_ + 8 <= size_) {
      std::uint64_t word;
      std::memcpy(&word, data_ + next_, 8);
      buffer_ |= __builtin_bswap64(word) >> count_;
      next_ += (63 - count_) >> 3;
      count_ |= 56;
      return;
    }
    while (count_ <= 56) {
      const std::uint64_t byte = next_ < size_ ? data_[next_] : 0;
      ++next_;
      buffer_ |= byte << (56 - count_);
      count_ += 8;
    }
  }

  // Tops the buffer up when it holds fewer than n bits (1 to 57).
  void Ensure(std::uint32_t n) {
    if (count_ < n) Fill();
  }

  // The next n bits (1 to 32) without consuming them; needs n buffered bits.
  std::uint32_t Peek(std::uint32_t n) const {
    return static_cast<std::uint32_t>(buffer_ >> (64 - n));
  }
  void Skip(std::uint32_t n) {
    buffer_ <<= n;
    count_ -= n;
  }
  // The next n bits (0 to 32).
  std::uint32_t Read(std::uint32_t n) {
    if (n == 0) return 0;
    if (count_ < n) Fill();
    const std::uint32_t value = Peek(n);
    Skip(n);
    return value;
  }
  std::uint32_t ReadBit() { return Read(1); }

  std::uint64_t ConsumedBits() const { return std::uint64_t{next_} * 8 - count_; }
  // Whole bytes consumed, the last one counted when partly used.
  std::uint64_t ConsumedBytes() const { return (ConsumedBits() + 7) / 8; }
  bool Overrun() const { return ConsumedBits() > std::uint64_t{size_} * 8; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;  // the next byte to load (may pass size_: those bytes read as 0)
  std::uint64_t buffer_ = 0;
  std::uint32_t count_ = 0;  // valid bits at the top of buffer_
};

// Bits gather in a 64-bit buffer and leave it four bytes at a time.
class DctBitWriter {
 public:
  explicit DctBitWriter(std::uint8_t* out) : out_(out) {}

  // Appends the low n bits (0 to 32) of value.
  void Put(std::uint64_t value, std::uint32_t n) {
    buffer_ = buffer_ << n | (value & ((std::uint64_t{1} << n) - 1));
    count_ += n;
    if (count_ >= 32) {
      count_ -= 32;
      const std::uint32_t word = __builtin_bswap32(static_cast<std::uint32_t>(buffer_ >> count_));
      std::memcpy(out_, &word, 4);
      out_ += 4;
    }
  }
  // Appends a code of up to 64 bits.
  void PutLong(std::uint64_t value, std::uint32_t n) {
    if (n > 32) {
      Put(value >> 32, n - 32);
      n = 32;
    }
    Put(value, n);
  }
  // Appends a code of up to 64 bits and then the low n bits (0 to 16) of value.
  void PutCode(std::uint64_t code, std::uint32_t length, std::uint32_t value, std::uint32_t n) {
    if (length + n <= 32) {
      Put(code << n | value, length + n);
      return;
    }
    PutLong(code, length);
    Put(value, n);
  }
  // Pads the last byte with 0 bits; returns the position after it.
  std::uint8_t* Finish() {
    for (; count_ >= 8; count_ -= 8) *out_++ = static_cast<std::uint8_t>(buffer_ >> (count_ - 8));
    if (count_ > 0) *out_++ = static_cast<std::uint8_t>(buffer_ << (8 - count_));
    count_ = 0;
    return out_;
  }

 private:
  std::uint8_t* out_;
  std::uint64_t buffer_ = 0;
  std::uint32_t count_ = 0;  // bits in the buffer not yet written, below 32 between calls
};

}  // namespace kve
