/*
 * Turns an index image into ready pairs. LoadKxefIndex fetches the file's bytes and hands them to
 * ParseKxefIndex, which settles the magic, the size and the room in the caller's buffer before its
 * first write. The functions share no state, and the pairs are copies that do not refer to the
 * image.
 */
#include "media/services/kxef_index.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/files/data_files.h"
#include "foundation/files/data_holder.h"

namespace kve {
namespace {

constexpr std::array<std::uint8_t, 8> kMagic = {'k', 'x', 'e', 'f', ' ', ' ', ' ', ' '};
constexpr std::size_t kCountOffset = 20;
constexpr std::size_t kValueOffset = 24;
constexpr std::size_t kOffsetsStart = 288;

std::uint32_t WordAt(std::span<const std::uint8_t> image, std::size_t offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, image.data() + offset, 4);
  return value;
}

}  // namespace

std::uint32_t ParseKxefIndex(std::span<std::uint8_t> pairs, std::uint32_t* count,
                             std::span<const std::uint8_t> image, std::uint32_t base) {
  // An image shorter than the magic counts as bad magic, not as bad size.
  if (image.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), image.begin())) {
    return kKxefBadMagic;
  }
  if (image.size() < kOffsetsStart) return kKxefBadSize;
  const std::uint32_t n = WordAt(image, kCountOffset);
  // The sum is taken in 64 bits: with n = 0x40000000, 4n would wrap to 0 in 32 bits and a bare
  // 288-byte image would pass.
  if (image.size() != kOffsetsStart + std::uint64_t{4} * n) return kKxefBadSize;
  if (pairs.size() / 8 < n) return kKxefBadSize;
  const std::uint32_t value = WordAt(image, kValueOffset);
  for (std::uint32_t i = 0; i < n; ++i) {
    // The sum wraps modulo 2^32; offset 50 with base 1000 and value 7 gives {1050, 7}.
    const std::uint32_t pair[2] = {WordAt(image, kOffsetsStart + 4 * std::size_t{i}) + base, value};
    std::memcpy(pairs.data() + 8 * std::size_t{i}, pair, 8);
  }
  *count = n;
  return kKxefOk;
}

std::uint32_t LoadKxefIndex(std::span<std::uint8_t> pairs, std::uint32_t* count,
                            const char* archive, const char* file, std::uint32_t base) {
  if (GetDecodedDataFileSize(archive, file) == 0) return kKxefMissing;
  DataHolder image;
  const std::uint32_t size = LoadDataFile(&image, archive, file, true);
  // An archive-level code (top bit set) is no size: nothing was loaded.
  if (size == 0 || (size & 0x80000000) != 0 || image.buffer == nullptr) return kKxefMissing;
  return ParseKxefIndex(pairs, count, {image.buffer, size}, base);
}

}  // namespace kve
