// Feeds arbitrary names to the composite-name parser: whatever the name holds, every part it
// keeps has a file name without "/", an operation and level within their ranges, and a name that
// is refused names the part after the last one kept; the number parser stops within the field.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/loader/composite_name.h"
#include "foundation/text/kanji_numerals.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that the sanitizer sees any read past the name.
  const std::unique_ptr<char[]> block(new char[size]);
  std::copy(data, data + size, block.get());
  const std::string_view name(block.get(), size);

  const kve::CompositeName parsed = kve::ParseCompositeName(name);
  for (const kve::CompositePart& part : parsed.parts) {
    if (part.file_name.empty() || part.file_name.find('/') != std::string::npos) std::abort();
    if (part.file_name.front() == ' ' || part.file_name.back() == ' ') std::abort();
    const std::uint32_t op = part.operation;
    if (op != 0 && op != 128 && (op < 32 || op > 39)) std::abort();
    if (part.level > 256) std::abort();
    if (!part.has_position && (part.x != 0 || part.y != 0)) std::abort();
  }
  if (!parsed.ok()) {
    if (parsed.bad_part != parsed.parts.size()) std::abort();
    if (kve::FormatKanjiNumber(static_cast<std::uint32_t>(parsed.bad_part + 1)).empty()) {
      std::abort();
    }
  }
  std::int32_t value = 0;
  kve::ParseCompositeNumber(name, &value);
  return 0;
}
