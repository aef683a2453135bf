/*
 * Builds reproducible test bytes from a seeded std::mt19937. MixedSampleData cycles through text,
 * picture and zero blocks until the size is reached, passing one generator through the helpers, so
 * each draw affects everything after it. Adding, removing or reordering a draw therefore changes
 * the data for a given seed.
 */
#include "tests/support/sample_data.h"

#include <algorithm>
#include <array>
#include <random>
#include <string_view>

namespace kve::testing {
namespace {

void AppendText(std::vector<std::uint8_t>& out, std::size_t count, std::mt19937& random) {
  static constexpr std::array<std::string_view, 16> kWords = {
      "the", "engine", "reads", "a",    "scene", "from",    "its",  "archive",
      "and", "shows",  "every", "line", "with",  "voices,", "then", "waits.\n"};
  while (count > 0) {
    const std::string_view word = kWords[random() % kWords.size()];
    // count bounds the word as well as the loop, so the last word may be cut short to hit the
    // exact length.
    for (std::size_t i = 0; i < word.size() && count > 0; ++i, --count) out.push_back(word[i]);
    if (count > 0 && word.back() != '\n') {
      out.push_back(' ');
      --count;
    }
  }
}

// BGRA pixels of a smooth gradient with a little noise, rows of 256 pixels.
void AppendPicture(std::vector<std::uint8_t>& out, std::size_t count, std::mt19937& random) {
  const std::uint32_t tint = random();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t pixel = i / 4;
    const std::size_t channel = i % 4;
    const std::size_t x = pixel % 256;
    const std::size_t y = pixel / 256;
    // The sum wraps to a byte when stored. With a zero tint, byte 1037 is channel 1 of pixel 259,
    // at x 3 and y 1, giving 3 * 2 + 1 * 2 = 8 before noise.
    std::uint32_t value =
        channel == 3 ? 255 : (x * (channel + 1) + y * 2 + (tint >> (8 * channel)));
    if (channel != 3 && random() % 4 == 0) value += random() % 3;
    out.push_back(static_cast<std::uint8_t>(value));
  }
}

}  // namespace

std::vector<std::uint8_t> MixedSampleData(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> out;
  out.reserve(size);
  for (unsigned kind = 0; out.size() < size; kind = (kind + 1) % 3) {
    // Blocks run from 4096 to 69631 bytes, and the last is cut to what remains.
    const std::size_t block = std::min<std::size_t>(size - out.size(), 4096 + random() % 65536);
    if (kind == 0) AppendText(out, block, random);
    if (kind == 1) AppendPicture(out, block, random);
    if (kind == 2) out.insert(out.end(), block, 0);
  }
  return out;
}

std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> out(size);
  for (std::uint8_t& byte : out) byte = static_cast<std::uint8_t>(random() >> 24);
  return out;
}

}  // namespace kve::testing
