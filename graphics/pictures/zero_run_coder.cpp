#include "graphics/pictures/zero_run_coder.h"

namespace kve {
namespace {

void AppendLength(std::vector<std::uint8_t>& out, std::size_t length) {
  std::uint8_t number[kMaxLeb128Size];
  const std::size_t used = WriteLeb128(number, static_cast<std::uint32_t>(length));
  out.insert(out.end(), number, number + used);
}

}  // namespace

std::vector<std::uint8_t> EncodeZeroRuns(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out;
  out.reserve(2 * bytes.size() + 16);
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (true) {
    // A literal run up to the first pair of zeros (a zero that is the last byte stays in it).
    std::size_t end = i;
    while (end < size && !(bytes[end] == 0 && end + 1 < size && bytes[end + 1] == 0)) ++end;
    AppendLength(out, end - i);
    out.insert(out.end(), bytes.begin() + i, bytes.begin() + end);
    if (end == size) return out;
    // A zero run up to the next non-zero byte.
    i = end;
    while (end < size && bytes[end] == 0) ++end;
    AppendLength(out, end - i);
    if (end == size) return out;
    i = end;
  }
}

}  // namespace kve
