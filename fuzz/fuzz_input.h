// The numbers a fuzz target takes from its input, one after another, and zeros once it runs out.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kve::fuzz {

// Hands out borrowed bytes front to back through one cursor that stops at the end, so the buffer
// must outlive the object. U32 and Byte move the cursor, and the other readers go through U32.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint32_t U32() {
    std::uint32_t v = 0;
    // With two bytes left only those are copied, and the rest of v stays zero.
    const std::size_t n = std::min<std::size_t>(4, size_ - at_);
    std::memcpy(&v, data_ + at_, n);
    at_ += n;
    return v;
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  float F32() {
    const std::uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  // The bound must not be zero; four bytes go even for a small one.
  std::uint32_t Below(std::uint32_t bound) { return U32() % bound; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool empty() const { return at_ >= size_; }
  template <std::size_t N>
  std::array<std::int32_t, N> Values() {
    std::array<std::int32_t, N> values{};
    for (std::int32_t& v : values) v = I32();
    return values;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace kve::fuzz
