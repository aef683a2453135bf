// Feeds arbitrary bytes as a registry file: a text the parser takes prints back to the same
// bytes, and the printed form of what it read parses again to the same keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/system/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<kve::platform::RegistryKeyRecord> keys;
  if (!kve::platform::ParseRegistryText(text, keys)) return 0;
  const std::string printed = kve::platform::PrintRegistryText(keys);
  std::vector<kve::platform::RegistryKeyRecord> again;
  if (!kve::platform::ParseRegistryText(printed, again)) std::abort();
  if (kve::platform::PrintRegistryText(again) != printed) std::abort();
  if (printed != text) std::abort();
  return 0;
}
