// Restores the flag store from damaged and hostile serialised blocks, then checks that what the
// store then holds serialises and restores to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "foundation/saves/dc_flag.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  kve::DCFlag flags;
  const std::uint8_t seen[] = {0xA5, 0x5A};
  flags.Store("seen", 12, seen);
  flags.RestoreMerge(input);
  flags.RestoreReplace(input);

  const std::vector<std::uint8_t> saved = flags.Serialise();
  kve::DCFlag copy;
  if (copy.RestoreReplace(saved) != 0 || copy.Serialise() != saved) std::abort();
  return 0;
}
