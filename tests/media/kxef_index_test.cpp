// The effect bank index reader: its sizes, the base added to each offset, and the refusals that
// write nothing.
#include "media/services/kxef_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/files/engine_folders.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

// Builds an index of 288 bytes plus 4 per offset, with the count at 20 and the common value at 24.
// The copy is skipped for no offsets, because an empty vector may hand memcpy a null pointer.
std::vector<std::uint8_t> Index(std::vector<std::uint32_t> offsets, std::uint32_t value) {
  std::vector<std::uint8_t> image(288 + 4 * offsets.size(), 0);
  std::memcpy(image.data(), "kxef    ", 8);
  const auto n = static_cast<std::uint32_t>(offsets.size());
  std::memcpy(image.data() + 20, &n, 4);
  std::memcpy(image.data() + 24, &value, 4);
  if (n != 0) std::memcpy(image.data() + 288, offsets.data(), 4 * offsets.size());
  return image;
}

std::vector<std::uint32_t> Words(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), 4 * words.size());
  return words;
}

TEST(KxefIndexTest, PairsHoldEachOffsetPlusTheBaseAndTheCommonValue) {
  std::vector<std::uint8_t> pairs(16, 0);
  // Starts at a value that the index does not hold, so that the 2 below must have been written by
  // the call.
  std::uint32_t count = 99;
  ASSERT_EQ(ParseKxefIndex(pairs, &count, Index({0, 0x400}, 77), 0x1000), kKxefOk);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(Words(pairs), (std::vector<std::uint32_t>{0x1000, 77, 0x1400, 77}));
  // An empty bank is 288 bytes.
  ASSERT_EQ(ParseKxefIndex({}, &count, Index({}, 5), 0), kKxefOk);
  EXPECT_EQ(count, 0u);
}

TEST(KxefIndexTest, RefusedIndexesWriteNothing) {
  std::vector<std::uint8_t> longer = Index({4}, 1);
  // The image is now 293 bytes, while its count of 1 calls for exactly 292.
  longer.push_back(0);
  std::vector<std::uint8_t> bad_magic = Index({4}, 1);
  bad_magic[0] = 'K';
  std::vector<std::uint8_t> magic_only = Index({}, 0);
  magic_only.resize(8);
  std::vector<std::uint8_t> huge_count = Index({}, 1);
  // 4 * 0x40000000 is 2^32, so a 32-bit sum would come to 288, just the size of this image, and
  // the count would pass.
  const std::uint32_t n = 0x40000000;  // 288 + 4n wraps in 32 bits
  std::memcpy(huge_count.data() + 20, &n, 4);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> image;
    // Counted in pairs of 8 bytes, not in bytes.
    std::size_t capacity;
    std::uint32_t result;
  };
  // The magic is judged before the size: two bytes are a bad magic, while the bare 8-byte magic
  // gets past that check and fails on its size.
  const Case cases[] = {
      {"one byte too long", longer, 8, kKxefBadSize},
      {"wrong magic", bad_magic, 8, kKxefBadMagic},
      {"shorter than the magic", {'k', 'x'}, 8, kKxefBadMagic},
      {"a count whose size wraps", huge_count, 8, kKxefBadSize},
      {"more pairs than the buffer holds", Index({1, 2, 3}, 1), 2, kKxefBadSize},
      {"only the magic", magic_only, 8, kKxefBadSize},
  };
  for (const Case& c : cases) {
    // Buffer and count start with marker values, so that any write before the refusal shows up,
    // even a partial one.
    std::vector<std::uint8_t> pairs(8 * c.capacity, 0xEE);
    std::uint32_t count = 123;
    EXPECT_EQ(ParseKxefIndex(pairs, &count, c.image, 0), c.result) << c.what;
    EXPECT_EQ(count, 123u) << c.what;
    EXPECT_EQ(pairs, std::vector<std::uint8_t>(8 * c.capacity, 0xEE)) << c.what;
  }
}

TEST(KxefIndexTest, TheIndexIsLoadedAsADataFile) {
  testing::TempFolder data;
  // The pointer and the size come from two equal temporaries. Both live until the end of the whole
  // statement, long enough for the string to copy the bytes.
  data.Write("bank.kxef", std::string(reinterpret_cast<const char*>(Index({8, 16}, 3).data()),
                                      Index({8, 16}, 3).size()));
  // Remembered before the data folder is set and restored at the end, so that later tests start
  // from the same working folder.
  const std::filesystem::path working = std::filesystem::current_path();
  SetDataFolder(data.EnginePath().c_str());
  std::vector<std::uint8_t> pairs(16, 0);
  std::uint32_t count = 0;
  EXPECT_EQ(LoadKxefIndex(pairs, &count, nullptr, "bank.kxef", 0x100), kKxefOk);
  EXPECT_EQ(count, 2u);
  // The base 0x100 reaches the parser through the loader: 8 becomes 0x108 and 16 becomes 0x110.
  EXPECT_EQ(Words(pairs), (std::vector<std::uint32_t>{0x108, 3, 0x110, 3}));
  EXPECT_EQ(LoadKxefIndex(pairs, &count, nullptr, "none.kxef", 0), kKxefMissing);
  ResetEngineFolders();
  std::filesystem::current_path(working);
}

}  // namespace
}  // namespace kve
