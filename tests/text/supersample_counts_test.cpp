/*
 * Checks AddInkedCounts, which adds the inked bits of a supersampled row to per-column counts,
 * against a reference that visits one pixel at a time. Nine layouts are crossed with ten left
 * edges and six row widths, so rows start and end off byte boundaries and partly outside the cell.
 * The bits come from a fixed seed, so a failure repeats.
 */
#include "text/fonts/supersample_counts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kve::fonts {
namespace {

// One pixel at a time, as the definition reads.
std::vector<std::uint16_t> CountEachPixel(const SupersampledRow& row, std::int32_t cell_width) {
  std::vector<std::uint16_t> counts(static_cast<std::size_t>(cell_width), 0);
  for (std::uint32_t i = 0; i < row.width; ++i) {
    if ((row.bits[i / 8] >> (7 - i % 8) & 1) == 0) continue;
    const std::int64_t x = std::int64_t{row.left} + i;
    if (x < 0 || x >= row.drawing_width) continue;
    // With shift 2 and offset 3, x = 13 falls in column 3 - 3 = 0, while an x below 12 gives a
    // negative column and is dropped.
    const std::int64_t column = (x >> row.shift) - row.offset;
    if (column >= 0 && column < cell_width) ++counts[static_cast<std::size_t>(column)];
  }
  return counts;
}

TEST(SupersampleCountsTest, ByteStepsCountAsEachPixel) {
  struct Case {
    std::uint32_t shift;
    std::int32_t offset;
    std::int32_t cell_width;
    std::int32_t drawing_width;
  };
  const Case cases[] = {
      {2, 0, 11, 44}, {2, 0, 7, 1000},  // the cell ends before the row does
      {2, 3, 9, 44},  {2, -2, 13, 50},  // offsets both ways
      {0, 0, 23, 23}, {1, 1, 12, 30},  {3, 0, 5, 37}, {4, 0, 3, 45}, {4, 1, 4, 80},
  };
  // Rows of odd widths at odd places, with their last bits and the padding after them set.
  std::uint32_t seed = 12345;
  for (const Case& test : cases) {
    for (const std::int32_t left : {-19, -5, -1, 0, 1, 3, 7, 9, 17, 30}) {
      for (const std::uint32_t width : {1u, 3u, 8u, 13u, 29u, 47u}) {
        std::vector<std::uint8_t> bits((width + 7) / 8);
        for (std::uint8_t& byte : bits) {
          seed = seed * 1103515245 + 12345;
          byte = static_cast<std::uint8_t>(seed >> 16);
        }
        // Width 13 ends at bit 4, from the top, of its second byte: 0xFF >> 4 sets that pixel and
        // the three padding bits, which must not be counted.
        bits.back() |= 0xFF >> ((width - 1) % 8);
        const SupersampledRow row{bits.data(), width,       left,
                                  test.shift,  test.offset, test.drawing_width};
        // Starting from 1 instead of 0 shows that the counts are added to, not overwritten.
        std::vector<std::uint16_t> counts(static_cast<std::size_t>(test.cell_width), 1);
        AddInkedCounts(row, counts.data(), test.cell_width);
        std::vector<std::uint16_t> expected = CountEachPixel(row, test.cell_width);
        for (std::uint16_t& count : expected) ++count;
        EXPECT_EQ(counts, expected) << "shift " << test.shift << " offset " << test.offset
                                    << " left " << left << " width " << width;
      }
    }
  }
}

}  // namespace
}  // namespace kve::fonts
