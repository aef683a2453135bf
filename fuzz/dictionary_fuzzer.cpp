// Feeds arbitrary bytes to the group-text block reader and the localised-text parser: neither
// may read past the bytes given, whatever they hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "foundation/text/group_text.h"
#include "foundation/text/localised_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that the sanitizer sees any read past the block.
  const std::unique_ptr<char[]> block(new char[size]);
  std::copy(data, data + size, block.get());
  kve::LoadGroupTextTable(block.get(), size);
  kve::FindGroupText("g", "k");

  kve::ParseLocalisedTexts(std::string_view(block.get(), size));
  kve::FindLocalisedText("K");
  kve::SetUiLanguage(0x0411);
  kve::FindLocalisedText("K");
  kve::FreeLocalisedTexts();
  return 0;
}
