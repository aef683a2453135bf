// The keystream of the compressed picture formats: the scrambler of the version-1 frequency
// table and of the version-2 parameter block. A 32-bit state seeded with the file's key advances
// by one multiply-and-add step modulo 2^32; each step yields a 15-bit value mixed from the two
// halves of the old state, whose low byte is added to (scrambling) or subtracted from
// (unscrambling) one byte of the block. Files are readable only with these constants. It is a
// plain value: every run makes its own, and nothing is shared or locked.
#pragma once

#include <cstdint>
#include <span>

namespace kve {

class PictureKeystream {
 public:
  static constexpr std::uint32_t kMultiplier = 0x41C64E6D;
  static constexpr std::uint32_t kIncrement = 0x3039;

  explicit PictureKeystream(std::uint32_t key) : state_(key) {}

  // The next 15-bit value.
  std::uint32_t Next() {
    const std::uint32_t old = state_;
    state_ = old * kMultiplier + kIncrement;
    return ((old >> 16) ^ old) & 0x7FFF;
  }

 private:
  std::uint32_t state_;
};

void ScramblePictureBlock(std::span<std::uint8_t> block, std::uint32_t key);
void UnscramblePictureBlock(std::span<std::uint8_t> block, std::uint32_t key);

}  // namespace kve
