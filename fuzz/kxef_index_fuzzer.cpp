// Feeds "kxef    " effect bank indexes to the reader. The first input byte chooses the capacity
// of the pairs buffer (0 to 255 pairs), the next four the base; the rest is the index file. The
// buffer is exactly that size, so a write past it is caught, and a refused index must leave it
// untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/services/kxef_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::size_t capacity = data[0];
  std::uint32_t base = 0;
  std::memcpy(&base, data + 1, 4);
  std::vector<std::uint8_t> pairs(8 * capacity, 0xA5);
  std::uint32_t count = 0xFFFFFFFF;
  const std::uint32_t result = kve::ParseKxefIndex(pairs, &count, {data + 5, size - 5}, base);
  if (result != kve::kKxefOk) {
    if (count != 0xFFFFFFFF) std::abort();
    for (std::uint8_t byte : pairs) {
      if (byte != 0xA5) std::abort();
    }
  } else if (count > capacity) {
    std::abort();
  }
  return 0;
}
