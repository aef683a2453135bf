// Reads the fixed-width little-endian numbers and signed LEB128 numbers of script code; each read
// answers nullopt instead of reading past the end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kve::tools {

// Steps through a byte span that it does not own, so the bytes must outlive the reader. Fixed and
// Leb read at the shared position and move it on; Seek may set any position, and reads past the
// end then answer nullopt.
class CodeReader {
 public:
  explicit CodeReader(std::span<const std::uint8_t> code) : code_(code) {}
  std::size_t position() const { return position_; }
  bool done() const { return position_ >= code_.size(); }
  void Seek(std::size_t position) { position_ = position; }

  std::optional<std::uint64_t> Fixed(std::size_t width) {
    // The position is compared first because the subtraction would wrap if it lay past the end. A
    // failed read leaves the position unchanged.
    if (position_ > code_.size() || code_.size() - position_ < width) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      value |= static_cast<std::uint64_t>(code_[position_ + i]) << (8 * i);
    }
    position_ += width;
    return value;
  }
  std::optional<std::int32_t> Leb() {
    std::uint32_t result = 0;
    std::uint32_t shift = 0;
    std::uint8_t byte = 0;
    do {
      if (done()) return std::nullopt;
      byte = code_[position_++];
      if (shift < 32) result |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
      shift += 7;
    } while ((byte & 0x80) != 0);
    // Bit 0x40 of the last byte is the sign: the single byte 0x7F gives 127, then the bits from 7
    // up are set, which makes -1.
    if ((byte & 0x40) != 0 && shift < 32) result |= ~0u << shift;
    return static_cast<std::int32_t>(result);
  }

 private:
  std::span<const std::uint8_t> code_;
  std::size_t position_ = 0;
};

}  // namespace kve::tools
