#include "text/fonts/supersample_counts.h"

#include <algorithm>
#include <array>

namespace kve::fonts {
namespace {

constexpr std::array<std::uint8_t, 256> kInkedInByte = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    for (std::uint32_t bits = byte; bits != 0; bits >>= 1) table[byte] += bits & 1;
  }
  return table;
}();

}  // namespace

void AddInkedCounts(const SupersampledRow& row, std::uint16_t* counts, std::int32_t cell_width) {
  const std::int64_t step = std::int64_t{1} << row.shift;
  const std::int64_t begin =
      std::max({std::int64_t{row.left}, std::int64_t{0}, std::int64_t{row.offset} * step});
  const std::int64_t end =
      std::min({std::int64_t{row.left} + row.width, std::int64_t{row.drawing_width},
                (std::int64_t{row.offset} + cell_width) * step});
  if (begin >= end) return;
  // From a column boundary, eight drawing columns at a time: they fall into one cell column when
  // a cell column is 8 or 16 wide, else into 8 / step whole ones. Their bits start at the same
  // place within a byte every time.
  const std::uint32_t group_mask = step >= 8 ? 0xFF : (1u << step) - 1;
  const std::int64_t groups = step >= 8 ? 1 : 8 / step;
  const std::int64_t group_bits = step >= 8 ? 8 : step;
  const std::int64_t start = begin & ~(step - 1);
  const std::int64_t first = start - row.left;  // may be negative, by less than 16
  std::int64_t byte = (first + 16) / 8 - 2;
  const auto skip = static_cast<std::uint32_t>(first - byte * 8);
  const std::int64_t bytes = (std::int64_t{row.width} + 7) / 8;
  const auto at = [&](std::int64_t i) -> std::uint32_t {
    return i >= 0 && i < bytes ? row.bits[i] : 0u;
  };
  for (std::int64_t x = start; x < end; x += 8, ++byte) {
    std::uint32_t eight = ((at(byte) << 8 | at(byte + 1)) << skip >> 8) & 0xFF;
    if (eight == 0) continue;
    if (x < begin) eight &= 0xFFu >> (begin - x);
    if (x + 8 > end) eight &= 0xFF00u >> (end - x);
    std::uint16_t* column = counts + ((x >> row.shift) - row.offset);
    for (std::int64_t g = 0; g < groups; ++g) {
      // Only columns within the range hold inked pixels, so only they are touched.
      const std::uint32_t group = eight >> (8 - (g + 1) * group_bits) & group_mask;
      if (group != 0) column[g] += kInkedInByte[group];
    }
  }
}

}  // namespace kve::fonts
